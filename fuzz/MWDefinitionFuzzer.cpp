// MWDefinitionFuzzer.cpp - LINK: MWAccess - definitions and qualifier formats on arbitrary input.
//
// Each input is read three ways against a small in-memory model:
//   - as a definition of an entity with column attributes and simple relationships only: it
//     parses or raises BXInternalInconsistencyException (an unterminated quote); without
//     backslashes, rendering the parse without an SQL expression gives the input back;
//   - as a qualifier format with one argument of each kind: it parses or raises
//     BXParseErrorException or BXInternalInconsistencyException, and renders;
//   - as the same format read for binding (qualifiers given as SQL text): besides that, the
//     text of the string argument never ends up in a text piece of the result unless the input
//     holds it itself;
//   - as the new definition of an attribute and of a flattened relationship of an entity with
//     derived and flattened properties that refer to each other: setting it never raises
//     anything else, a definition that leads back to the property is refused, and the property
//     still renders. A backslash-free definition reads back from its own text unchanged.
#include "access/MWAccess.h"
#include "sql/internal/MWSQLQualifierValue.h"

#include "plinth/BXPropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void failure(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

constexpr std::string_view modelText = R"({
    entities = (
        {
            name = Plain;
            attributes = (
                {name = id; columnName = ID; },
                {name = name; columnName = NAME; },
                {name = ownerID; columnName = OWNER_ID; }
            );
            relationships = ({name = owner; destination = Plain; joins = ({sourceAttribute = ownerID; destinationAttribute = id; }); });
        },
        {
            name = Person;
            attributes = (
                {name = id; columnName = ID; },
                {name = managerID; columnName = MANAGER_ID; },
                {name = name; columnName = NAME; },
                {name = salary; columnName = SALARY; },
                {name = bonus; definition = "salary / 10"; },
                {name = pay; definition = "salary + bonus"; },
                {name = managerName; definition = "manager.name"; },
                {name = managerPay; definition = "manager.pay"; },
                {name = scratch; columnName = SCRATCH; }
            );
            relationships = (
                {name = manager; destination = Person; joins = ({sourceAttribute = managerID; destinationAttribute = id; }); },
                {name = reports; destination = Person; isToMany = Y; joins = ({sourceAttribute = id; destinationAttribute = managerID; }); },
                {name = grandManager; definition = "manager.manager"; },
                {name = scratchPath; definition = "manager.grandManager"; }
            );
        }
    );
})";

Ref<MWModel> readModel() {
    Ref<BXObject> plist = BXPropertyListFromString(modelText);
    Ref<MWModel> model = make<MWModel>();
    model->initWithPropertyList(BXCast<BXDictionary>(plist.get()), nullptr);
    model->awakeWithPropertyList(BXCast<BXDictionary>(plist.get()));
    return model;
}

struct Fixture {
    Ref<MWModel> model;
    MWEntity* plain;
    Ref<BXArray> arguments;
};

Fixture& fixture() {
    static Fixture* made = [] {
        Ref<MWModel> model = readModel();
        Ref<BXArray> arguments = BXArray::arrayWithObjects(
            {BXStr("it's 100%"), BXNumber::numberWithInt(7), BXNumber::numberWithDouble(0.5), MWNull::null(), BXStr("name")});
        return new Fixture{model, model->entityNamed("Plain"), arguments};
    }();
    return *made;
}

std::string rendered(const BXObject* element) {
    Ref<BXString> text = MWValueForSQLExpression(element, nullptr);
    return text ? text->utf8() : std::string();
}

bool hasBackslash(std::string_view text) { return text.find('\\') != std::string_view::npos; }

void readAsDefinition(BXString* input) {
    Ref<BXObject> parsed;
    try {
        parsed = fixture().plain->_parseDescription(input);
    } catch (const BXException& e) {
        if (!e.hasName(BXInternalInconsistencyException)) failure("definition parser raised", e.description()->utf8());
        return;
    }
    if (!hasBackslash(input->view()) && rendered(parsed) != input->view())
        failure("definition does not render back to its text", input->utf8() + "\n" + rendered(parsed));
}

void readAsFormat(BXString* input) {
    try {
        rendered(fixture().plain->_parseDescription(input, true, fixture().arguments));
    } catch (const BXException& e) {
        if (!e.hasName(BXParseErrorException) && !e.hasName(BXInternalInconsistencyException))
            failure("format parser raised", e.description()->utf8());
    }
}

// Whether a text piece of the parse, at any depth, holds `needle`.
bool textPieceHolds(const BXObject* element, std::string_view needle) {
    if (auto piece = BXCast<const BXString>(element)) return piece->view().find(needle) != std::string_view::npos;
    if (auto expression = BXCast<const MWExpressionArray>(element))
        for (const auto& member : *expression)
            if (textPieceHolds(member.get(), needle)) return true;
    return false;
}

void readAsBoundFormat(BXString* input) {
    Ref<BXObject> parsed;
    try {
        parsed = fixture().plain->_parseDescription(input, true, fixture().arguments,
                                                    &internal::MWSQLQualifierValue::elementForValue);
    } catch (const BXException& e) {
        if (!e.hasName(BXParseErrorException) && !e.hasName(BXInternalInconsistencyException))
            failure("format parser raised", e.description()->utf8());
        return;
    }
    rendered(parsed);
    constexpr std::string_view argumentText = "it's";
    if (input->view().find(argumentText) == std::string_view::npos && textPieceHolds(parsed, argumentText))
        failure("a value argument became SQL text", input->utf8());
}

void setAsDefinitions(BXString* input) {
    // A fresh model for every input, since definitions change it.
    Ref<MWModel> model = readModel();
    MWEntity* person = model->entityNamed("Person");
    MWAttribute* scratch = person->attributeNamed("scratch");
    MWAttribute* bonus = person->attributeNamed("bonus");
    try {
        scratch->setDefinition(input);
        bonus->setDefinition(input);
    } catch (const BXException& e) {
        if (!e.hasName(BXInternalInconsistencyException)) failure("setting a definition raised", e.description()->utf8());
        return;
    }
    for (MWAttribute* attribute : {scratch, bonus})
        if (attribute->_definitionArray() && attribute->_definitionArray()->referencesObject(attribute))
            failure("a definition refers to its own attribute", input->utf8());
    std::string text = rendered(scratch);
    rendered(person->attributeNamed("pay"));
    rendered(person->attributeNamed("managerPay"));
    if (Ref<BXString> definition = scratch->definition(); definition && !hasBackslash(input->view())) {
        scratch->setDefinition(definition);
        Ref<BXString> again = scratch->definition();
        if (!again || !again->isEqualToString(definition))
            failure("a definition does not read back from its text", definition->utf8() + "\n" + (again ? again->utf8() : ""));
    }

    MWRelationship* path = person->relationshipNamed("scratchPath");
    path->setDefinition(input);
    if (path->componentRelationships() && path->componentRelationships()->referencesObject(path))
        failure("a relationship path refers to its own relationship", input->utf8());
    path->destinationEntity();
    path->definition();
    person->relationshipNamed("grandManager")->setDefinition(input);
    path->destinationEntity();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Ref<BXString> input = BXString::stringWithBytes(data, size, BXStringEncodingUTF8);
    if (!input) return 0;
    readAsDefinition(input);
    readAsFormat(input);
    readAsBoundFormat(input);
    setAsDefinitions(input);
    return 0;
}
