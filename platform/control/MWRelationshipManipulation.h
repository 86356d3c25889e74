// MWRelationshipManipulation.h - adding and removing related objects, on one side or on both.
//
// An operation group on every object, built on key-value access and the object's class
// description (`classDescription(object)`): a to-many relationship holds an array, a to-one
// relationship the object itself. Keeping both sides of a relationship in step (an employee's
// "department" and the department's "employees") is what `...BothSidesOfRelationshipWithKey`
// does, through the description's `inverseForRelationshipKey:`.
//
// Adding to a to-many key writes a new array holding the old elements and the object (an object
// is held once); removing writes a new array without it. A business class may take over with
// accessors "addToKey:" and "removeFromKey:" ("addToEmployees:"), which are used when
// registered. Each function is also registered by name ("addObject:toPropertyWithKey:", ...).
#ifndef CONTROL_MWRELATIONSHIPMANIPULATION_H
#define CONTROL_MWRELATIONSHIPMANIPULATION_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class BXString;

// True when the object's class description lists `key` as a to-many relationship.
MWCONTROL_EXPORT bool isToManyKey(BXObject* object, BXString* key);

// One side: to-many keys gain or lose the object; a to-one key is set to it, or cleared when it
// holds that very object.
MWCONTROL_EXPORT void addObjectToPropertyWithKey(BXObject* object, BXObject* value, BXString* key);
MWCONTROL_EXPORT void removeObjectFromPropertyWithKey(BXObject* object, BXObject* value, BXString* key);

// Both sides: the relationship `key` of `object` and its inverse in `value`. Setting a to-one
// relationship to a new object also takes the object out of the inverse of the one it replaces,
// and a to-one inverse in `value` that pointed elsewhere is taken out of that object's side, so
// that no object is left pointing at a partner that no longer points back.
MWCONTROL_EXPORT void addObjectToBothSidesOfRelationshipWithKey(BXObject* object, BXObject* value, BXString* key);
MWCONTROL_EXPORT void removeObjectFromBothSidesOfRelationshipWithKey(BXObject* object, BXObject* value, BXString* key);

// Sets every to-one and to-many relationship of the object to none (stored access), which breaks
// the cycles of owning references that related objects form; whoever holds a graph of objects
// (an editing context) does it before letting them go.
MWCONTROL_EXPORT void clearProperties(BXObject* object);

#endif
