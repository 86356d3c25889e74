// MWTestDescriptions.h - a class description made from a table, for the control-layer tests.
//
// Describes an entity by name with fixed attribute, to-one and to-many keys and a map from
// relationship key to inverse key, as the access layer's description would answer from a model.
// Delete rules and the class of new instances (generic records unless set) may be given too.
#ifndef TESTS_CONTROL_MWTESTDESCRIPTIONS_H
#define TESTS_CONTROL_MWTESTDESCRIPTIONS_H

#include "control/MWControl.h"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

class MWTableDescription : public MWClassDescription {
public:
    MWTableDescription(std::string_view entity, std::initializer_list<std::string_view> attributes,
                       std::initializer_list<std::string_view> toOne, std::initializer_list<std::string_view> toMany,
                       std::map<std::string, std::string> inverses = {})
        : _entity(BXStr(entity)), _attributes(BXArray::arrayWithStrings(attributes)),
          _toOne(BXArray::arrayWithStrings(toOne)), _toMany(BXArray::arrayWithStrings(toMany)),
          _inverses(std::move(inverses)) {}

    Ref<BXString> entityName() const override { return _entity; }
    Ref<BXArray> attributeKeys() const override { return _attributes; }
    Ref<BXArray> toOneRelationshipKeys() const override { return _toOne; }
    Ref<BXArray> toManyRelationshipKeys() const override { return _toMany; }
    Ref<BXString> inverseForRelationshipKey(BXString* key) const override {
        auto it = _inverses.find(key->utf8());
        return it == _inverses.end() ? nullptr : BXStr(it->second);
    }
    MWDeleteRule deleteRuleForRelationshipKey(BXString* key) const override {
        auto it = _deleteRules.find(key->utf8());
        return it == _deleteRules.end() ? MWDeleteRuleNullify : it->second;
    }
    Ref<BXObject> createInstanceWithEditingContext(MWEditingContext* context, MWGlobalID* globalID) const override {
        Ref<BXObject> made = (_instanceClass ? _instanceClass : MWGenericRecord::staticClass())->alloc();
        auto object = BXCast<MWEnterpriseObject>(made);
        return object->initWithEditingContext(context, const_cast<MWTableDescription*>(this), globalID) == object
                   ? made
                   : nullptr;
    }

    MWTableDescription* setDeleteRule(std::string_view key, MWDeleteRule rule) {
        _deleteRules[std::string(key)] = rule;
        return this;
    }
    MWTableDescription* setInstanceClass(BXClass* cls) {
        _instanceClass = cls;
        return this;
    }

    // A new generic record of this description.
    Ref<MWGenericRecord> newRecord() {
        Ref<BXObject> made = MWGenericRecord::staticClass()->alloc();
        auto record = BXCast<MWGenericRecord>(made);
        return record->initWithEditingContext(nullptr, this, nullptr) == record ? Ref<MWGenericRecord>(record) : nullptr;
    }

private:
    Ref<BXString> _entity;
    Ref<BXArray> _attributes, _toOne, _toMany;
    std::map<std::string, std::string> _inverses;
    std::map<std::string, MWDeleteRule> _deleteRules;
    BXClass* _instanceClass = nullptr;
};

#endif
