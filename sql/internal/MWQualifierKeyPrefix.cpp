// MWQualifierKeyPrefix.cpp - a qualifier written for a path's destination, rooted at its source.
#include "sql/internal/MWQualifierKeyPrefix.h"

#include "control/MWQualifier.h"
#include "plinth/BXException.h"

namespace {

// Rebuilds a qualifier tree with a path in front of its keys. rooted() sends a qualifier to the
// visit method of its kind, which leaves the new one in _result for rooted() to take out. And, Or
// and Not go back through rooted() for what they contain. Selectors and values are passed on as
// they are.
class Prefixer final : public MWQualifierVisitor {
public:
    explicit Prefixer(std::string_view path) : _path(path) {}

    Ref<MWQualifier> rooted(MWQualifier* qualifier) {
        qualifier->acceptVisitor(*this);
        // Taken out at once, because the next visit, of a sibling or of the parent, writes the
        // same field.
        return std::move(_result);
    }

    void visitKeyValueQualifier(MWKeyValueQualifier* qualifier) override {
        _result = MWKeyValueQualifier::qualifierWithKey(prefixed(qualifier->key()), qualifier->selector(),
                                                        qualifier->value());
    }
    void visitKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) override {
        // Both sides are keys, so both get the path: budget against spent along department becomes
        // department.budget against department.spent.
        _result = MWKeyComparisonQualifier::qualifierWithLeftKey(prefixed(qualifier->leftKey()), qualifier->selector(),
                                                                 prefixed(qualifier->rightKey()));
    }
    void visitAndQualifier(MWAndQualifier* qualifier) override {
        // members() finishes the nested visits before this assignment, so _result ends as the
        // conjunction and not as its last member.
        _result = MWAndQualifier::qualifierWithQualifierArray(members(qualifier->qualifiers()));
    }
    void visitOrQualifier(MWOrQualifier* qualifier) override {
        _result = MWOrQualifier::qualifierWithQualifierArray(members(qualifier->qualifiers()));
    }
    void visitNotQualifier(MWNotQualifier* qualifier) override {
        _result = MWNotQualifier::qualifierWithQualifier(rooted(qualifier->qualifier()));
    }
    void visitOtherQualifier(MWQualifier* qualifier) override {
        BXException::raise(BXInvalidArgumentException,
                           "qualifier %@ of class \"%s\" cannot be rooted at relationship path \"%s\"", qualifier,
                           qualifier->className(), _path);
    }

private:
    std::string prefixed(const BXString* key) const {
        std::string text(_path);
        text += '.';
        text += key->view();
        return text;
    }
    Ref<BXArray> members(const BXArray* qualifiers) {
        auto rootedMembers = make<BXMutableArray>();
        for (MWQualifier* member : BXEach<MWQualifier>(qualifiers)) rootedMembers->addObject(rooted(member));
        return rootedMembers;
    }

    // A view, not a copy: the path's text must outlive the Prefixer.
    std::string_view _path;
    Ref<MWQualifier> _result;
};

}  // namespace

Ref<MWQualifier> internal::MWQualifierWithKeysPrefixed(MWQualifier* qualifier, const BXString* path) {
    // Without a path the caller gets the same object back, not a copy to edit freely.
    if (!qualifier || !path || path->isEmpty()) return Ref<MWQualifier>(qualifier);
    return Prefixer(path->view()).rooted(qualifier);
}
