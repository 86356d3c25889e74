// MWRelationshipPath.h - string operations on relationship paths ("toDept.toLocation").
//
// A relationship path names relationships joined by "."; the model layer walks them hop by hop
// and builds key maps from them, the SQL layer makes table aliases for them. A path is
// multi-hop when it contains a ".". These operations are added to BXString and registered
// under their names for calls by name. None as a path answers no, respectively none.
#ifndef CONTROL_MWRELATIONSHIPPATH_H
#define CONTROL_MWRELATIONSHIPPATH_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class BXString;

MWCONTROL_EXPORT bool relationshipPathIsMultiHop(const BXString* path);
// The text before the first "." (the whole path when there is none).
MWCONTROL_EXPORT Ref<BXString> firstComponentFromRelationshipPath(const BXString* path);
// The text before the last "."; the empty string for a path of one component.
MWCONTROL_EXPORT Ref<BXString> relationshipPathByDeletingLastComponent(const BXString* path);

#endif
