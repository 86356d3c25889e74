// MWDefinitions.h - helpers shared by the parsing, normalising and rendering of definitions.
//
// Definitions of attributes and relationships refer to other properties; these helpers let the
// parser keep outside values apart from SQL elements and let a relationship refuse a definition
// that leads back to itself.
#ifndef MODEL_INTERNAL_MWDEFINITIONS_H
#define MODEL_INTERNAL_MWDEFINITIONS_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWDefinitions.h is internal to MWAccess"
#endif

#include "plinth/BXObject.h"

#include <cstddef>

class MWExpressionArray;
class MWRelationship;

namespace internal {

// True for the objects that render as SQL themselves: expression arrays, attributes,
// relationships, entities, numbers, MWNull and objects whose class registers its own
// "valueForSQLExpression:". Anything else contributes plain text.
bool MWIsSQLElement(const BXObject* object);

// The element as a definition array: an expression array as it is, any other element in a
// one-element general expression; none for none.
Ref<MWExpressionArray> MWWrappedDefinition(Ref<BXObject> element);

// True when `relationship` is one of the components, or a component of a flattened component
// (at any depth).
bool MWPathReachesRelationship(const MWExpressionArray* components, const MWRelationship* relationship);

// For its lifetime, the calling thread starts a new chain of attributes awakened for the
// definitions that need them (see MWAttributeDefinition.cpp): what is awakened meanwhile is not
// needed by a definition of the chain that was under way.
class MWFreshDefinitionChain {
public:
    MWFreshDefinitionChain();
    ~MWFreshDefinitionChain();
    MWFreshDefinitionChain(const MWFreshDefinitionChain&) = delete;
    MWFreshDefinitionChain& operator=(const MWFreshDefinitionChain&) = delete;

private:
    size_t _start;
};

}  // namespace internal

#endif
