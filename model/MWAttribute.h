// MWAttribute.h - one value of an entity's rows, or one argument of a stored procedure.
//
// An attribute is either a column (column name, external type, width, precision, scale) or a
// derived value given by a definition: an SQL fragment over other properties, or a flattened
// path such as toDept.name. It names the class of its values in objects and knows how to build
// such a value from the raw bytes an adaptor reads (`newValueForBytes`), how to turn a value back
// into an adaptor value, and how to validate a value before it is saved.
//
// Attributes are made by their entity or stored procedure from a property list in two phases
// (`initWithPropertyList` for all, then `awakeWithPropertyList` for all, since definitions name
// other attributes), by an editor with the default constructor, or by an entity as a hidden
// flattened attribute. Structural changes drop the parent entity's derived caches.
#ifndef MODEL_MWATTRIBUTE_H
#define MODEL_MWATTRIBUTE_H

#include "access/MWAccessExport.h"
#include "model/MWPublished.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <atomic>
#include <cstdint>
#include <string_view>

class BXTimeZone;
class MWEntity;
class MWExpressionArray;
class MWRelationship;
class MWStoredProcedure;

// Argument of a value class's factory operation.
enum MWFactoryMethodArgumentType : int {
    MWFactoryMethodArgumentIsBXData = 0,    // a data object holding the bytes
    MWFactoryMethodArgumentIsBXString = 1,  // a string decoded from the bytes
    MWFactoryMethodArgumentIsBytes = 2,     // the bytes and their length
};

// The kind of value an adaptor takes for an attribute.
enum MWAdaptorValueType : int {
    MWAdaptorNumberType = 0,
    MWAdaptorCharactersType = 1,
    MWAdaptorBytesType = 2,
    MWAdaptorDateType = 3,
};

class MWACCESS_EXPORT MWAttribute : public BXObject {
    BX_CLASS(MWAttribute, BXObject)

    // A new attribute allows null and has the value class name "BXString".
    MWAttribute();
    ~MWAttribute() override;

    // --- Property lists ----------------------------------------------------------------------

    // The owner is the entity or stored procedure.
    MWAttribute* initWithPropertyList(BXDictionary* plist, BXObject* owner);
    // Sets the column or the definition; run once every attribute of the parent exists. Runs
    // only once: an attribute that a definition needs before its turn is awakened early.
    void awakeWithPropertyList(BXDictionary* plist);
    void encodeIntoPropertyList(BXMutableDictionary* plist);

    // --- Queries -----------------------------------------------------------------------------

    BXString* name() const { return _name.get(); }
    MWEntity* entity() const;
    MWStoredProcedure* storedProcedure() const;
    BXObject* parent() const { return _parent; }
    BXString* columnName() const { return _columnName.get(); }
    // The definition's text; none for a column attribute.
    Ref<BXString> definition() const;
    BXString* externalType() const { return _externalType.get(); }
    BXString* valueType() const { return _valueType.get(); }
    BXString* valueClassName() const { return _valueClassName.get(); }
    // The registered class `valueClassName` names, or none; kept once found, since key generation
    // and value making ask for it per row.
    BXClass* valueClass();
    BXString* readFormat() const { return _readFormat.get(); }
    BXString* writeFormat() const { return _writeFormat.get(); }
    unsigned width() const { return _width; }
    unsigned precision() const { return _precision; }
    int scale() const { return _scale; }
    bool allowsNull() const { return _flags.allowsNull; }
    int parameterDirection() const { return _parameterDirection; }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    // None means the local time zone.
    BXTimeZone* serverTimeZone() const { return _serverTimeZone.get(); }
    bool isDerived() const { return _definition != nullptr; }
    bool isFlattened() const;
    bool isReadOnly() const;
    Ref<BXString> description() const override;

    // --- Flattened attributes ----------------------------------------------------------------

    bool isMultiHop() const;
    MWRelationship* firstRelationship() const;
    Ref<BXString> relationshipPath() const;
    MWAttribute* targetAttribute() const;
    MWEntity* targetEntity() const;
    Ref<BXDictionary> primaryKeyForTargetRowFromSourceDBSnapshot(BXDictionary* snapshot);

    // --- Editing -----------------------------------------------------------------------------

    Ref<BXException> validateName(BXString* name);
    void setName(BXString* name);
    void setParent(BXObject* parent);
    void setEntity(MWEntity* entity);
    void setStoredProcedure(MWStoredProcedure* procedure);
    void setReadOnly(bool flag);
    void setColumnName(BXString* name);
    void setDefinition(BXString* definition);
    void setExternalType(BXString* type);
    void setValueType(BXString* type);
    void setValueClassName(BXString* name);
    void setWidth(unsigned width);
    void setPrecision(unsigned precision);
    void setScale(int scale);
    Ref<BXException> validateAllowsNull(bool allowsNull);
    void setAllowsNull(bool flag);
    void setWriteFormat(BXString* format);
    void setReadFormat(BXString* format);
    void setParameterDirection(int direction);
    void setUserInfo(BXDictionary* userInfo);
    void setServerTimeZone(BXTimeZone* zone);
    void beautifyName();

    // --- Values ------------------------------------------------------------------------------

    // A new value of the value class from raw bytes; none for a factory that takes a string.
    Ref<BXObject> newValueForBytes(const void* bytes, size_t length);
    // A new value from bytes in a string encoding (0: the default 8-bit encoding); none for a
    // factory that takes a data object.
    Ref<BXObject> newValueForBytes(const void* bytes, size_t length, unsigned encoding);
    // A calendar date shown in the server time zone. The components are read in `timeZone`
    // when one is given, else in the server time zone.
    Ref<BXObject> newDateForYear(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                 BXTimeZone* timeZone);
    // Applies the conversion operation and checks the result's kind against the adaptor value
    // type; raises BXInvalidArgumentException when it does not fit.
    Ref<BXObject> adaptorValueByConvertingAttributeValue(BXObject* value);
    MWAdaptorValueType adaptorValueType() const;
    BXString* valueFactoryMethodName() const { return _valueFactoryMethodName.get(); }
    BXSelector valueFactoryMethod() const { return _valueFactoryMethod; }
    BXString* adaptorValueConversionMethodName() const { return _adaptorValueConversionMethodName.get(); }
    BXSelector adaptorValueConversionMethod() const { return _adaptorValueConversionMethod; }
    MWFactoryMethodArgumentType factoryMethodArgumentType() const { return _argumentType; }
    void setValueFactoryMethodName(BXString* name);
    void setAdaptorValueConversionMethodName(BXString* name);
    void setFactoryMethodArgumentType(MWFactoryMethodArgumentType type) { _argumentType = type; }

    // Checks a value before it is saved and may replace it by a converted one; answers the
    // validation exception, or none.
    Ref<BXException> validateValue(Ref<BXObject>& value);

    // --- Other -------------------------------------------------------------------------------

    bool referencesProperty(BXObject* property) const;
    // Without an SQL expression: the definition text when derived, else the name.
    Ref<BXString> valueForSQLExpression(BXObject* expression) const;

    // === For the other layers of the access layer (not for applications) =====================

    // --- Property lists ----------------------------------------------------------------------

    // Awakens the attribute now if it was read and is still waiting for its turn, or finishes
    // its awakening if that is under way and waits for a build, so that a definition that uses it
    // sees its own definition. Answers false when its definition needs the one being normalised
    // (see MWAttributeDefinition.cpp).
    [[nodiscard]] bool _awakeIfPending();

    // --- Flattened attributes ----------------------------------------------------------------

    // Built once under the model lock, then read without it; kept until the next flush.
    BXDictionary* _sourceToDestinationKeyMap() BX_LIFETIMEBOUND;
    void _setSourceToDestinationKeyMap(BXDictionary* keyMap) { _keyMap.reset(Ref<BXDictionary>(keyMap)); }

    // --- Other -------------------------------------------------------------------------------

    MWExpressionArray* _definitionArray() const { return _definition.get(); }
    void _setDefinitionArray(MWExpressionArray* definition);
    // Parses and normalises the text; a text that gives nothing, or a definition that leads back
    // to this attribute, leaves the attribute as it was.
    void _setDefinitionWithoutFlushingCaches(BXString* definition);
    // An equivalent of the definition element that mentions only column attributes, each reached
    // through the relationships of `path` (none: the empty path) and of the property paths it
    // passes; none when it leads back to this attribute (see MWAttributeDefinition.cpp).
    Ref<BXObject> _normalizeDefinition(BXObject* definition, const BXArray* path);
    void _setValuesFromTargetAttribute();
    // Drops the cached key map and answers it (the caller keeps it while readers may hold it): it
    // names attributes of the entity's fetch list, which an edit may rebuild under other names.
    [[nodiscard]] Ref<BXDictionary> _takeCache() { return _keyMap.take(); }

private:
    void flushParent();
    BXClass* cachedValueClass(BXClass* fallback) {
        BXClass* named = valueClass();
        return named ? named : fallback;
    }
    void removeFromPrimaryKey();
    Ref<BXObject> objectForPlist(BXObject* plist);
    void awake(BXDictionary* plist);
    // Reads, normalises and keeps the definition the property list gives, unless another
    // definition needed it meanwhile and did so; answers false when the list gives none.
    bool awakeDefinition(BXDictionary* plist);
    void keepDefinition(MWExpressionArray* definition);

    Ref<BXString> _name;
    BXObject* _parent = nullptr;  // the MWEntity or MWStoredProcedure; not owned
    Ref<BXString> _columnName;
    Ref<MWExpressionArray> _definition;
    Ref<BXString> _externalType;
    Ref<BXString> _valueType;
    Ref<BXString> _valueClassName;
    Ref<BXString> _readFormat;
    Ref<BXString> _writeFormat;
    Ref<BXTimeZone> _serverTimeZone;
    uint32_t _width = 0;
    uint16_t _precision = 0;
    int16_t _scale = 0;
    // Found on first use; readers on several threads may each store it, whole.
    std::atomic<BXClass*> _valueClass{nullptr};
    MWFactoryMethodArgumentType _argumentType = MWFactoryMethodArgumentIsBXData;
    Ref<BXString> _valueFactoryMethodName;
    Ref<BXString> _adaptorValueConversionMethodName;
    BXSelector _valueFactoryMethod;
    BXSelector _adaptorValueConversionMethod;
    struct {
        bool allowsNull = true;
        bool isReadOnly = false;
        bool isParentAnMWEntity = false;
        bool isAwake = false;
    } _flags;
    Ref<BXDictionary> _plistToAwake;  // from initWithPropertyList until awakeWithPropertyList has finished
    internal::MWPublished<BXDictionary> _keyMap;
    int32_t _parameterDirection = 0;
    Ref<BXDictionary> _userInfo;
};

#endif
