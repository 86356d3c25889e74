// MWAttribute.cpp - the attribute object: property list, kinds, flattened paths and editing.
//
// Value creation, adaptor conversion and validation are in MWAttributeValues.cpp.
#include "model/MWAttribute.h"

#include "model/MWDatabaseNameConversion.h"
#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/MWRelationship.h"
#include "model/MWStoredProcedure.h"
#include "model/internal/MWDefinitions.h"
#include "model/internal/MWKeyMaps.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWModelNames.h"
#include "model/internal/MWPropertyListValues.h"

#include "control/MWClassDescription.h"
#include "control/MWCollectionAdditions.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWObserverCenter.h"
#include "plinth/BXTimeZone.h"

using internal::MWCopy;
using internal::MWCopyUnlessEmpty;

// Reads an attribute from a property list in two stages, answers what kind of attribute it is,
// edits it and writes it back. The first stage, initWithPropertyList, copies the plain values; the
// second, awakeWithPropertyList, settles the definition or column. A column name and a parsed
// definition exclude each other: setting one clears the other. Whether the attribute is flattened
// is worked out from the definition's elements at each query, and the path, target and read-only
// answers build on that. Setters such as setColumnName call willChange before they touch a field
// and flushParent afterwards, which marks the owning entity or stored procedure as edited.
BX_DEFINE_CLASS(MWAttribute, BXObject)

namespace {

struct ArgumentTypeName {
    MWFactoryMethodArgumentType type;
    std::string_view name;
};
// The first entry doubles as the fallback of nameForArgumentType, so it has to stay the same type
// that argumentTypeForName answers for an unknown name.
constexpr ArgumentTypeName argumentTypeNames[] = {
    {MWFactoryMethodArgumentIsBXData, "MWFactoryMethodArgumentIsBXData"},
    {MWFactoryMethodArgumentIsBXString, "MWFactoryMethodArgumentIsBXString"},
    {MWFactoryMethodArgumentIsBytes, "MWFactoryMethodArgumentIsBytes"},
};

// A missing or unknown name reads as BXData, which is why encodeIntoPropertyList can leave that
// type out when no conversion method is named.
MWFactoryMethodArgumentType argumentTypeForName(const BXString* name) {
    if (name)
        for (const auto& entry : argumentTypeNames)
            if (name->isEqualToString(entry.name)) return entry.type;
    return MWFactoryMethodArgumentIsBXData;
}

std::string_view nameForArgumentType(MWFactoryMethodArgumentType type) {
    for (const auto& entry : argumentTypeNames)
        if (entry.type == type) return entry.name;
    return argumentTypeNames[0].name;
}

// The value of the first key present.
BXObject* firstPresent(const BXDictionary* plist, std::initializer_list<std::string_view> keys) {
    // Earlier keys win: with "writeFormat", "updateFormat", "insertFormat", a list that holds only
    // the last two gives the value of "updateFormat".
    for (std::string_view key : keys)
        if (BXObject* value = plist->objectForKey(key)) return value;
    return nullptr;
}

}  // namespace

// This default lasts only for attributes made without a property list, because
// initWithPropertyList assigns the field from the list in every case.
MWAttribute::MWAttribute() : _valueClassName(BXStr("BXString")) {}

MWAttribute::~MWAttribute() = default;

// --- Property list ---------------------------------------------------------------------------

MWAttribute* MWAttribute::initWithPropertyList(BXDictionary* plist, BXObject* owner) {
    _plistToAwake = plist;
    _name = MWCopy(plist->stringForKey("name"));
    // setParent raises for an owner that is neither an entity nor a stored procedure, so the error
    // message below has only those two kinds to tell apart.
    setParent(owner);
    // A property without a name cannot be found, and would be written back as an empty name.
    if (!_name || _name->isEmpty()) {
        auto procedure = BXCast<MWStoredProcedure>(owner);
        BXString* ownerName = procedure ? procedure->name() : BXCast<MWEntity>(owner) ? BXCast<MWEntity>(owner)->name() : nullptr;
        BXException::raise(BXInvalidArgumentException, "an attribute of %s \"%@\" has no name",
                           procedure ? "stored procedure" : "entity", ownerName);
    }
    _externalType = MWCopyUnlessEmpty(plist->stringForKey("externalType"));
    _flags.isReadOnly = internal::MWFlagValue(plist, "isReadOnly");
    _flags.allowsNull = internal::MWFlagValue(plist, "allowsNull");
    _valueType = MWCopyUnlessEmpty(plist->stringForKey("valueType"));
    _valueClassName = MWCopyUnlessEmpty(plist->stringForKey("valueClassName"));
    // The alternative keys are accepted on reading only; encodeIntoPropertyList writes the result
    // back under "writeFormat", and likewise the select format under "readFormat".
    _writeFormat = MWCopyUnlessEmpty(BXCast<BXString>(firstPresent(plist, {"writeFormat", "updateFormat", "insertFormat"})));
    _readFormat = MWCopyUnlessEmpty(BXCast<BXString>(firstPresent(plist, {"readFormat", "selectFormat"})));
    // "maximumLength" takes precedence over "width" when both are present, though the value is
    // written back as "width".
    _width = static_cast<uint32_t>(internal::MWIntegerValue(firstPresent(plist, {"maximumLength", "width"})));
    // These two go through their setters so that the selector is built together with the stored
    // name.
    setValueFactoryMethodName(plist->stringForKey("valueFactoryMethodName"));
    setAdaptorValueConversionMethodName(plist->stringForKey("adaptorValueConversionMethodName"));
    _argumentType = argumentTypeForName(plist->stringForKey("factoryMethodArgumentType"));
    _precision = static_cast<uint16_t>(internal::MWIntegerValue(plist->objectForKey("precision")));
    _scale = static_cast<int16_t>(internal::MWIntegerValue(plist->objectForKey("scale")));
    // varchar(20) without a width reads as external type varchar, width 20.
    if (_width == 0 && _externalType) {
        // An explicit width skips this step and leaves any parenthesis in the type. For
        // "varchar(20)" the parenthesis is at index 7, the number is read from "20)" starting at
        // index 8, and the characters before index 7 remain as the type.
        BXRange open = _externalType->rangeOfString("(");
        if (open.found()) {
            // The width has to be read first, since the next assignment cuts off the part of the
            // string that holds it.
            _width = static_cast<uint32_t>(_externalType->substringFromIndex(open.location + 1)->longLongValue());
            _externalType = MWCopyUnlessEmpty(_externalType->substringToIndex(open.location).get());
        }
    }
    if (BXString* zone = internal::MWNonEmptyString(plist, "serverTimeZone")) _serverTimeZone = BXTimeZone::timeZoneWithName(zone);
    _parameterDirection = static_cast<int32_t>(internal::MWIntegerValue(plist->objectForKey("parameterDirection")));
    BXDictionary* userInfo = plist->dictionaryForKey("userInfo");
    // "userDictionary" is consulted only when "userInfo" holds no dictionary.
    _userInfo = MWCopyUnlessEmpty(userInfo ? userInfo : plist->dictionaryForKey("userDictionary"));
    return this;
}

void MWAttribute::awakeWithPropertyList(BXDictionary* plist) {
    // A second call does nothing, so an attribute that was already awakened because something else
    // needed it is not parsed again.
    if (_flags.isAwake) return;
    internal::MWFreshDefinitionChain fresh;  // awakened in its turn, not for a definition that needs it
    awake(plist);
}

// Settles the definition first and falls back to a column name, so a usable definition wins over
// "columnName" in the same list. The awake flag is set before any parsing, which makes
// awakeWithPropertyList return at once if parsing leads back to this attribute.
void MWAttribute::awake(BXDictionary* plist) {
    _flags.isAwake = true;
    _plistToAwake = plist;
    if (awakeDefinition(plist)) return;
    // With no definition to settle, the list is no longer needed for a later attempt.
    _plistToAwake = nullptr;
    if (BXString* column = plist->stringForKey("columnName")) {
        _columnName = MWCopy(column);
        return;
    }
    // "externalName" is a second choice for the column, read only when "columnName" is missing; a
    // value that is not a string is ignored.
    if (auto column = BXCast<BXString>(plist->objectForKey("externalName"))) _columnName = MWCopy(column);
}

// Converts the structured form of a definition recursively. A string stands for itself, a
// dictionary with "name" or "path" is resolved to a property by the entity, and one with "array"
// becomes an expression whose elements are converted in the same way. Anything else gives null.
Ref<BXObject> MWAttribute::objectForPlist(BXObject* plist) {
    if (auto string = BXCast<BXString>(plist)) return Ref<BXObject>(string);
    auto dictionary = BXCast<BXDictionary>(plist);
    if (!dictionary) return nullptr;
    BXString* name = dictionary->stringForKey("name");
    if (!name) name = dictionary->stringForKey("path");
    // Property names are resolved by the entity, so an argument of a stored procedure gets null
    // here.
    if (name) return entity() ? entity()->_parsePropertyName(name) : nullptr;
    BXArray* elements = dictionary->arrayForKey("array");
    if (!elements) return nullptr;
    auto array = make<MWExpressionArray>(dictionary->stringForKey("prefix"), dictionary->stringForKey("infix"),
                                         dictionary->stringForKey("suffix"));
    // Elements that cannot be converted are dropped, and the expression keeps the remaining ones
    // in their order.
    for (const auto& element : *elements)
        if (Ref<BXObject> converted = objectForPlist(element.get())) array->addObject(converted);
    return array;
}

// Writes the form that initWithPropertyList and awake read back. Zero numbers are left out because
// a missing number reads as zero, and the others are written as strings, so a width of 20 becomes
// "20".
void MWAttribute::encodeIntoPropertyList(BXMutableDictionary* plist) {
    plist->setObject(_name ? _name.get() : BXStr("").get(), "name");
    if (_columnName) plist->setObject(_columnName, "columnName");
    else if (Ref<BXString> text = definition()) plist->setObject(text, "definition");
    internal::MWSetIfPresent(plist, "externalType", _externalType);
    internal::MWSetIfPresent(plist, "valueType", _valueType);
    internal::MWSetIfPresent(plist, "valueClassName", _valueClassName);
    internal::MWSetIfPresent(plist, "writeFormat", _writeFormat);
    internal::MWSetIfPresent(plist, "readFormat", _readFormat);
    if (_width) plist->setObject(BXString::stringWithFormat("%d", _width), "width");
    if (_serverTimeZone) plist->setObject(_serverTimeZone->name(), "serverTimeZone");
    internal::MWSetIfPresent(plist, "valueFactoryMethodName", _valueFactoryMethodName);
    internal::MWSetIfPresent(plist, "adaptorValueConversionMethodName", _adaptorValueConversionMethodName);
    // The argument type is written whenever a conversion method is named, even if it is the
    // default, and otherwise only when it differs from the default.
    if (_valueFactoryMethodName || _adaptorValueConversionMethodName || _argumentType != MWFactoryMethodArgumentIsBXData)
        plist->setObject(BXStr(nameForArgumentType(_argumentType)), "factoryMethodArgumentType");
    if (_precision) plist->setObject(BXString::stringWithFormat("%d", _precision), "precision");
    if (_scale) plist->setObject(BXString::stringWithFormat("%d", _scale), "scale");
    // The computed answer is written rather than the stored flag, so a derived attribute that is
    // not flattened appears as read-only even when its flag is off.
    internal::MWSetFlag(plist, "isReadOnly", isReadOnly());
    internal::MWSetFlag(plist, "allowsNull", _flags.allowsNull);
    if (_parameterDirection) plist->setObject(BXString::stringWithFormat("%u", static_cast<unsigned>(_parameterDirection)), "parameterDirection");
    internal::MWSetIfPresent(plist, "userInfo", _userInfo);
}

// Encoding does not alter the attribute, but it is declared non-const, hence the cast.
Ref<BXString> MWAttribute::description() const {
    auto plist = make<BXMutableDictionary>();
    const_cast<MWAttribute*>(this)->encodeIntoPropertyList(plist);
    return plist->description();
}

// --- Queries ---------------------------------------------------------------------------------

MWEntity* MWAttribute::entity() const { return _flags.isParentAnMWEntity ? static_cast<MWEntity*>(_parent) : nullptr; }

// The parent is held as a plain object and the flag set by setParent decides which cast applies;
// entity() and this method therefore never both answer non-null.
MWStoredProcedure* MWAttribute::storedProcedure() const {
    return _parent && !_flags.isParentAnMWEntity ? static_cast<MWStoredProcedure*>(_parent) : nullptr;
}

Ref<BXString> MWAttribute::definition() const { return _definition ? _definition->valueForSQLExpression(nullptr) : nullptr; }

// Flattened means one or more relationships followed by a single attribute. The path
// department.name has two elements and qualifies; a definition with one element does not, nor does
// one with a text piece anywhere in it.
bool MWAttribute::isFlattened() const {
    if (!_definition || _definition->count() < 2) return false;
    for (size_t i = 0; i + 1 < _definition->count(); ++i)
        if (!BXCast<MWRelationship>(_definition->objectAtIndex(i))) return false;
    return BXCast<MWAttribute>(_definition->lastObject()) != nullptr;
}

// A derived attribute can be written only when it is flattened, since then there is a target
// attribute behind it; the flag can still forbid that.
bool MWAttribute::isReadOnly() const { return _flags.isReadOnly || (isDerived() && !isFlattened()); }

// More than two elements means at least two relationships: department.location.city has three and
// is multi-hop, department.name has two and is not.
bool MWAttribute::isMultiHop() const { return isFlattened() && _definition->count() > 2; }

// The unchecked cast relies on isFlattened having verified the type of each element;
// targetAttribute relies on it for the last one.
MWRelationship* MWAttribute::firstRelationship() const {
    return isFlattened() ? static_cast<MWRelationship*>(_definition->firstObject()) : nullptr;
}

MWAttribute* MWAttribute::targetAttribute() const {
    return isFlattened() ? static_cast<MWAttribute*>(_definition->lastObject()) : nullptr;
}

MWEntity* MWAttribute::targetEntity() const {
    MWAttribute* target = targetAttribute();
    return target ? target->entity() : nullptr;
}

// Joins the relationship names with dots and leaves out the final attribute, so
// department.location.city gives "department.location".
Ref<BXString> MWAttribute::relationshipPath() const {
    if (!isFlattened()) return nullptr;
    std::string path;
    for (size_t i = 0; i + 1 < _definition->count(); ++i) {
        if (i) path += '.';
        path += static_cast<MWRelationship*>(_definition->objectAtIndex(i))->name()->utf8();
    }
    return BXStr(path);
}

// Null when the attribute has no entity or is not flattened, because there is then no relationship
// path to map keys along.
BXDictionary* MWAttribute::_sourceToDestinationKeyMap() {
    return internal::MWBuiltOnce(_keyMap, [this] {
        Ref<BXString> path = entity() ? relationshipPath() : nullptr;
        return path ? entity()->_keyMapForRelationshipPath(path) : nullptr;
    });
}

Ref<BXDictionary> MWAttribute::primaryKeyForTargetRowFromSourceDBSnapshot(BXDictionary* snapshot) {
    if (!snapshot) return nullptr;
    return internal::MWPrimaryKeyThroughKeyMap(_sourceToDestinationKeyMap(), snapshot);
}

bool MWAttribute::referencesProperty(BXObject* property) const {
    return _definition && _definition->referencesObject(property);
}

// Given an expression, lets it decide how the attribute is rendered. Without one, the answer is
// the attribute's name, or the definition's text if it is derived. A definition made of the pieces
// "a" and " + b" comes back as "(a + b)", so a following " * 2" applies to the whole sum; a
// property path stays bare.
Ref<BXString> MWAttribute::valueForSQLExpression(BXObject* expression) const {
    if (expression)
        return Ref<BXString>(BXCast<BXString>(
            expression->performSelector(BXSelectorFromString("sqlStringForAttribute:"), {const_cast<MWAttribute*>(this)})));
    if (!isDerived()) return _name;
    Ref<BXString> text = definition();
    // An expression of several pieces keeps its meaning inside the expression that names it.
    if (text && _definition->count() > 1 && !_definition->_isPropertyPath())
        return BXString::stringWithFormat("(%@)", text);
    return text;
}

// --- Editing ---------------------------------------------------------------------------------

void MWAttribute::flushParent() {
    // An attribute without a parent has nobody to notify, and the call does nothing.
    if (MWEntity* owner = entity()) owner->_setIsEdited();
    else if (MWStoredProcedure* procedure = storedProcedure()) procedure->_setIsEdited();
}

// Returns the problem instead of raising it, so a caller can test a name without changing
// anything; null means the name is acceptable. Characters are checked first, then clashes within
// the parent.
Ref<BXException> MWAttribute::validateName(BXString* name) {
    switch (internal::MWCheckNameCharacters(name)) {
    case internal::MWNameCheck::Empty:
        return validationExceptionWithFormat("invalid name \"%@\": attribute names cannot be nil or empty", name);
    case internal::MWNameCheck::BadInitialCharacter:
        return validationExceptionWithFormat("invalid name \"%@\": illegal initial character", name);
    case internal::MWNameCheck::BadCharacter:
        return validationExceptionWithFormat(
            "invalid name \"%@\": attribute names must contain only alphanumeric characters", name);
    case internal::MWNameCheck::Valid:
        break;
    }
    // The current name has to pass before the clash checks, which would otherwise find this very
    // attribute.
    if (BXEqualObjects(name, _name.get())) return nullptr;
    if (MWEntity* owner = entity()) {
        // Attributes and relationships of an entity share one set of names, so both are searched.
        if (owner->anyAttributeNamed(name) || owner->anyRelationshipNamed(name))
            return validationExceptionWithFormat("Entity %@ already has an attribute named: %@", owner->name(), name);
    } else if (MWStoredProcedure* procedure = storedProcedure()) {
        for (MWAttribute* argument : BXEach<MWAttribute>(procedure->arguments()))
            if (BXEqualObjects(argument->name(), name))
                return validationExceptionWithFormat("Stored Procedure %@ already has an argument named: %@",
                                                     procedure->name(), name);
    }
    return nullptr;
}

void MWAttribute::setName(BXString* name) {
    if (BXEqualObjects(name, _name.get())) return;
    if (Ref<BXException> invalid = validateName(name)) invalid->raise();
    // Loading happens while the old name still holds, because definitions not yet parsed refer to
    // properties by name. The whole group is loaded if the model belongs to one, since other
    // models may refer to this attribute.
    if (MWEntity* owner = entity(); owner && owner->model()) {
        if (MWModelGroup* group = owner->model()->modelGroup()) group->loadAllModelObjects();
        else owner->model()->loadAllModelObjects();
    }
    willChange(this);
    _name = MWCopy(name);
    // An entity has its own reaction to a rename, while a stored procedure is just marked as
    // edited.
    if (MWEntity* owner = entity()) owner->_propertyWasRenamed();
    else flushParent();
}

// Accepts an entity, a stored procedure or null, which detaches the attribute. It changes only
// this side of the link and does not add the attribute to the parent's list.
void MWAttribute::setParent(BXObject* parent) {
    if (parent == _parent) return;
    bool isEntity = BXCast<MWEntity>(parent) != nullptr;
    if (parent && !isEntity && !BXCast<MWStoredProcedure>(parent))
        BXException::raise(BXInvalidArgumentException,
                           "Invalid object of type %@ passed to setParent (expected MWEntity or MWStoredProcedure",
                           BXStr(parent->className()));
    // Pointer and flag must change together, because entity() and storedProcedure() choose their
    // unchecked casts by the flag.
    _parent = parent;
    _flags.isParentAnMWEntity = isEntity;
}

void MWAttribute::setEntity(MWEntity* newEntity) {
    MWEntity* old = entity();
    // The old entity is asked to remove the attribute only if it still lists this same object
    // under the name; another attribute of that name is left alone.
    if (old && old != newEntity && old->attributeNamed(_name) == this) old->removeAttribute(this);
    setParent(newEntity);
}

void MWAttribute::setStoredProcedure(MWStoredProcedure* procedure) { setParent(procedure); }

// Compares with the computed answer, not the flag. For a derived attribute that is not flattened,
// passing true therefore returns without change, and passing false raises.
void MWAttribute::setReadOnly(bool flag) {
    if (flag == isReadOnly()) return;
    if (!flag && isDerived() && !isFlattened())
        BXException::raise(BXInvalidArgumentException, "Unable to remove read only on a derived not flattened attribute");
    willChange(this);
    _flags.isReadOnly = flag;
    flushParent();
}

void MWAttribute::setColumnName(BXString* name) {
    // Clearing a column that is not set leaves a definition untouched; clearing one that is set
    // goes on to notify the parent.
    if (!name && !_columnName) return;
    willChange(this);
    _definition = nullptr;
    _columnName = MWCopy(name);
    flushParent();
}

void MWAttribute::setDefinition(BXString* text) {
    if (!text && !_definition) return;
    willChange(this);
    _setDefinitionWithoutFlushingCaches(text);
    // This has to follow the parsing, since only the new definition tells whether there is a
    // target to take type, width and formats from.
    if (isFlattened()) _setValuesFromTargetAttribute();
    flushParent();
}

void MWAttribute::setExternalType(BXString* type) {
    if (BXEqualObjects(type, _externalType.get())) return;
    willChange(this);
    _externalType = MWCopyUnlessEmpty(type);
    flushParent();
}

void MWAttribute::setValueType(BXString* type) {
    if (BXEqualObjects(type, _valueType.get())) return;
    willChange(this);
    _valueType = MWCopyUnlessEmpty(type);
}

void MWAttribute::setValueClassName(BXString* name) {
    willChange(this);
    _valueClassName = MWCopyUnlessEmpty(name);
    // The class found for the previous name must not outlive it.
    _valueClass = nullptr;
}

void MWAttribute::setWidth(unsigned width) {
    willChange(this);
    _width = width;
}

void MWAttribute::setPrecision(unsigned precision) {
    willChange(this);
    _precision = static_cast<uint16_t>(precision);
}

void MWAttribute::setScale(int scale) {
    willChange(this);
    _scale = static_cast<int16_t>(scale);
}

void MWAttribute::setParameterDirection(int direction) {
    willChange(this);
    _parameterDirection = direction;
}

void MWAttribute::setServerTimeZone(BXTimeZone* zone) {
    willChange(this);
    _serverTimeZone = zone;
}

void MWAttribute::setUserInfo(BXDictionary* userInfo) {
    willChange(this);
    _userInfo = MWCopyUnlessEmpty(userInfo);
    flushParent();
}

void MWAttribute::setWriteFormat(BXString* format) {
    if (BXEqualObjects(format, _writeFormat.get())) return;
    willChange(this);
    _writeFormat = MWCopyUnlessEmpty(format);
    flushParent();
}

void MWAttribute::setReadFormat(BXString* format) {
    if (BXEqualObjects(format, _readFormat.get())) return;
    willChange(this);
    _readFormat = MWCopyUnlessEmpty(format);
    flushParent();
}

void MWAttribute::setValueFactoryMethodName(BXString* name) {
    willChange(this);
    _valueFactoryMethodName = MWCopyUnlessEmpty(name);
    // The selector is kept in step with the name, and a cleared name gives an empty selector.
    _valueFactoryMethod = _valueFactoryMethodName ? BXSelectorFromString(_valueFactoryMethodName) : BXSelector();
}

void MWAttribute::setAdaptorValueConversionMethodName(BXString* name) {
    willChange(this);
    _adaptorValueConversionMethodName = MWCopyUnlessEmpty(name);
    _adaptorValueConversionMethod =
        _adaptorValueConversionMethodName ? BXSelectorFromString(_adaptorValueConversionMethodName) : BXSelector();
}

// Only allowing null can be refused, and only for a member of the entity's primary key. Members
// are compared by identity, so another attribute with an equal name does not count.
Ref<BXException> MWAttribute::validateAllowsNull(bool allowsNull) {
    MWEntity* owner = entity();
    if (!allowsNull || !owner) return nullptr;
    Ref<BXArray> keys = owner->primaryKeyAttributes();
    if (keys && keys->containsObjectIdenticalTo(this))
        return validationExceptionWithFormat(
            "Attribute \"%@\" cannot allow NULL values because it is a component of the primary key.", _name);
    return nullptr;
}

void MWAttribute::setAllowsNull(bool flag) {
    if (flag == _flags.allowsNull) return;
    // The check comes before willChange, so a refused change leaves no trace in the attribute.
    if (Ref<BXException> invalid = validateAllowsNull(flag)) invalid->raise();
    willChange(this);
    _flags.allowsNull = flag;
}

// Going through setName brings the validation, the loading of models and the notification of the
// entity along.
void MWAttribute::beautifyName() { setName(nameForExternalName(_name, BXStr("_"), false)); }

// --- Definitions -----------------------------------------------------------------------------

void MWAttribute::removeFromPrimaryKey() {
    // Used when a definition replaces the column. The shortened list is built as a separate array
    // and handed to setPrimaryKeyAttributes, so that the entity itself carries out the change.
    MWEntity* owner = entity();
    if (!owner) return;
    Ref<BXArray> keys = owner->primaryKeyAttributes();
    if (!keys || !keys->containsObjectIdenticalTo(this)) return;
    auto remaining = make<BXMutableArray>(keys->storage());
    remaining->removeObjectIdenticalTo(this);
    owner->setPrimaryKeyAttributes(remaining);
}

// Parses the text with the entity's help and keeps the result, leaving flushParent to the caller.
// Null text clears both column and definition; without an entity nothing can be parsed and nothing
// changes.
void MWAttribute::_setDefinitionWithoutFlushingCaches(BXString* text) {
    MWEntity* owner = entity();
    if (!owner) return;
    if (!text) {
        willChange(this);
        _columnName = nullptr;
        _definition = nullptr;
        return;
    }
    // Both steps may yield null: parsing first, then normalizing. Only a result that survives both
    // replaces what the attribute has.
    Ref<MWExpressionArray> definition = internal::MWWrappedDefinition(owner->_parseDescription(text));
    if (definition) definition = internal::MWWrappedDefinition(_normalizeDefinition(definition, nullptr));
    // A definition that cannot be used leaves the column or the previous definition in place.
    if (definition) keepDefinition(definition);
}

void MWAttribute::keepDefinition(MWExpressionArray* definition) {
    willChange(this);
    _columnName = nullptr;
    _definition = definition;
    removeFromPrimaryKey();
}

// Takes a definition that is already parsed, so it skips parsing and normalizing. The definition
// is stored first because the next steps look up the target through it.
void MWAttribute::_setDefinitionArray(MWExpressionArray* definition) {
    if (definition == _definition) return;
    _definition = definition;
    _columnName = nullptr;
    _setValuesFromTargetAttribute();
    removeFromPrimaryKey();
    flushParent();
}

// Makes a flattened attribute describe its values as its target does; without a target it changes
// nothing. Fields are assigned directly, which avoids a notification for each one.
void MWAttribute::_setValuesFromTargetAttribute() {
    MWAttribute* target = targetAttribute();
    if (!target) return;
    _externalType = target->_externalType;
    _valueClassName = target->_valueClassName;
    _valueClass = nullptr;
    _valueType = target->_valueType;
    _width = target->_width;
    _flags.allowsNull = target->_flags.allowsNull;
    _readFormat = target->_readFormat;
    _writeFormat = target->_writeFormat;
    _flags.isReadOnly = target->_flags.isReadOnly;
    _parameterDirection = target->_parameterDirection;
    _userInfo = target->_userInfo;
    MWAdaptorValueType type = target->adaptorValueType();
    if (type == MWAdaptorDateType) {
        _precision = target->_precision;
        _scale = target->_scale;
    } else if (type == MWAdaptorBytesType) {
        // The setters are used here so that the selectors are rebuilt from the copied names.
        setValueFactoryMethodName(target->_valueFactoryMethodName);
        setAdaptorValueConversionMethodName(target->_adaptorValueConversionMethodName);
        _argumentType = target->_argumentType;
    }
}
