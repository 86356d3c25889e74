// MWNoneAdaptor.h - the placeholder adaptor of models whose adaptor name is "None".
//
// Found by name without any bundle. Every operation a concrete adaptor must supply answers
// none, zero or no on it instead of raising, so it makes no contexts and its expression class is
// "MWSQLExpression"; its login panel accepts at once with an empty connection dictionary. Tools
// use it to read and convert models that are not bound to a database.
#ifndef ADAPTOR_MWNONEADAPTOR_H
#define ADAPTOR_MWNONEADAPTOR_H

#include "adaptor/MWAdaptor.h"

class MWACCESS_EXPORT MWNoneAdaptor : public MWAdaptor {
    BX_CLASS(MWNoneAdaptor, MWAdaptor)

    MWNoneAdaptor() = default;

    // Does nothing: the abstract operations fall through to their empty answers.
    void _requestConcreteImplementationForSelector(std::string_view operation) const override;
    Ref<BXDictionary> runLoginPanel() override { return BXDictionary::dictionary(); }
    bool runLoginPanelAndValidateConnectionDictionary() override { return true; }
};

#endif
