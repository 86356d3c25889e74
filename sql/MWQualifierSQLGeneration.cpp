// MWQualifierSQLGeneration.cpp - the SQL condition of every qualifier kind.
#include "sql/MWQualifierSQLGeneration.h"

#include "sql/MWSQLExpression.h"

#include "control/MWQualifier.h"
#include "control/MWRequestConcreteImplementation.h"

namespace {

// Renders a qualifier as SQL text by double dispatch. The entry function makes a renderer for one
// call, the qualifier calls back the visit member of its kind, and that member leaves the
// expression's answer in `_text`, which `render` then moves out. Compound kinds hand over their
// members whole, so combining the parts is up to the expression and its subclasses.
BXSelector renderSelector() { return BXSelectorFromString("sqlStringForSQLExpression:"); }

class SQLRenderer final : public MWQualifierVisitor {
public:
    explicit SQLRenderer(MWSQLExpression* expression) : _expression(expression) {}

    Ref<BXString> render(MWQualifier* qualifier) {
        qualifier->acceptVisitor(*this);
        return std::move(_text);
    }

    void visitKeyValueQualifier(MWKeyValueQualifier* qualifier) override {
        _text = _expression->sqlStringForKeyValueQualifier(qualifier);
    }
    void visitKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) override {
        _text = _expression->sqlStringForKeyComparisonQualifier(qualifier);
    }
    void visitAndQualifier(MWAndQualifier* qualifier) override {
        _text = _expression->sqlStringForConjoinedQualifiers(qualifier->qualifiers());
    }
    void visitOrQualifier(MWOrQualifier* qualifier) override {
        _text = _expression->sqlStringForDisjoinedQualifiers(qualifier->qualifiers());
    }
    void visitNotQualifier(MWNotQualifier* qualifier) override {
        _text = _expression->sqlStringForNegatedQualifier(qualifier->qualifier());
    }
    // A kind of another library renders itself when its class registers the operation; the one
    // every qualifier inherits from MWQualifier would come back here.
    void visitOtherQualifier(MWQualifier* qualifier) override {
        const BXInvoker* own = qualifier->classObject()->methodForSelector(renderSelector());
        // Invokers are compared by identity: the same one as MWQualifier's means the class
        // registered nothing itself, and performing it would recurse without end.
        if (!own || own == MWQualifier::staticClass()->methodForSelector(renderSelector()))
            internal::MWRequestConcreteImplementation(qualifier,
                                                      "sqlStringForSQLExpression:", MWQualifier::staticClass());
        // The call by name answers a plain object, hence the cast to text.
        _text = Ref<BXString>(BXCast<BXString>(qualifier->performSelector(renderSelector(), {_expression})));
    }

private:
    MWSQLExpression* _expression;
    Ref<BXString> _text;
};

}  // namespace

Ref<BXString> sqlStringForSQLExpression(MWQualifier* qualifier, MWSQLExpression* expression) {
    // A missing argument gives no text instead of an error, the same answer as for a qualifier
    // without a condition.
    if (!qualifier || !expression) return nullptr;
    return SQLRenderer(expression).render(qualifier);
}
