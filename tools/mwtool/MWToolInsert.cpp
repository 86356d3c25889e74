// MWToolInsert.cpp - `mwtool insert`: one row, its values converted and validated first.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "control/MWNull.h"
#include "plinth/BXData.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXPropertyListWriter.h"

#include <iostream>

namespace {

// Binary data in the text form property lists give it, hex digits in angle brackets ("<0fa3 19>"),
// made into a value of the attribute's class.
Ref<BXObject> dataFromText(MWAttribute* attribute, const std::string& text) {
    Ref<BXObject> parsed;
    try {
        // Only text opening with '<' reaches the parser. A parse failure is swallowed and leaves
        // parsed null, so malformed hex and text of another kind end in the same error below,
        // which names the attribute.
        if (!text.empty() && text.front() == '<') parsed = BXPropertyListFromString(text, "value");
    } catch (const BXException&) {
    }
    auto data = BXCast<BXData>(parsed);
    if (!data)
        throw MWToolUserError("value \"" + MWToolEscaped(text) + "\" for " + attribute->entity()->name()->utf8() + "." +
                              attribute->name()->utf8() +
                              ": binary data is written as hex digits in angle brackets, such as <0fa3>");
    // The attribute gets the first chance to build its own kind of value from the bytes. When it
    // returns null, the parsed data object itself is used.
    Ref<BXObject> value = attribute->newValueForBytes(data->bytes(), data->length());
    return value ? value : parsed;
}

// The value of one KEY=VALUE argument, made by its attribute from the text and validated.
Ref<BXObject> valueForArgument(MWEntity* entity, const std::string& argument, std::string& key) {
    size_t equals = argument.find('=');
    // The first '=' splits the argument, so "note=a=b" gives the key "note" and the text "a=b",
    // and "note=" gives empty text. An '=' in front would mean an empty key and is refused.
    if (equals == std::string::npos || equals == 0)
        throw MWToolUsageError("\"" + argument + "\" is not KEY=VALUE (see mwtool insert --help)");
    key = argument.substr(0, equals);
    std::string text = argument.substr(equals + 1);
    MWAttribute* attribute = entity->attributeNamed(key);
    if (!attribute) throw MWToolUserError("entity " + entity->name()->utf8() + " has no attribute \"" + key + "\"");
    if (attribute->isDerived())
        throw MWToolUserError("attribute \"" + key + "\" of entity " + entity->name()->utf8() +
                              " is derived and cannot be written");
    Ref<BXObject> value;
    // Dates and binary data have text forms of their own. For other types the attribute converts
    // the raw characters itself.
    switch (attribute->adaptorValueType()) {
        case MWAdaptorDateType: value = MWToolDateFromText(text); break;
        case MWAdaptorBytesType: value = dataFromText(attribute, text); break;
        default: value = attribute->newValueForBytes(text.data(), text.size(), 0);
    }
    // A null here means the conversion failed, for instance a date in no known form. The text
    // itself then goes to validateValue, which decides whether the attribute takes it.
    if (!value) value = BXStr(text);
    // validateValue hands back the exception instead of throwing it, so the reason can be joined
    // with the entity, key and text.
    if (Ref<BXException> invalid = attribute->validateValue(value))
        throw MWToolUserError("value \"" + text + "\" for " + entity->name()->utf8() + "." + key + ": " +
                              MWToolOneLine(invalid->reason()->utf8()));
    return value;
}

}  // namespace

// The arguments are converted and checked before a channel is opened, so a mistyped value is
// reported without touching the database. The row then gets any missing key values, is inserted,
// and is printed from the same dictionary.
int MWToolInsert(const MWToolInvocation& invocation) {
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    MWEntity* entity = MWToolEntityNamed(opened.model, invocation.arguments[1]);
    auto row = make<BXMutableDictionary>();
    for (size_t i = 2; i < invocation.arguments.size(); ++i) {
        std::string key;
        Ref<BXObject> value = valueForArgument(entity, invocation.arguments[i], key);
        row->setObject(value, key);
    }
    // Every other column must allow null, as its attribute says.
    for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes())) {
        if (attribute->isDerived() || row->objectForKey(attribute->name())) continue;
        Ref<BXObject> none = MWNull::null();
        if (Ref<BXException> invalid = attribute->validateValue(none))
            throw MWToolUserError("no value for " + entity->name()->utf8() + "." + attribute->name()->utf8() + ": " +
                                  MWToolOneLine(invalid->reason()->utf8()));
    }

    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(opened.model);
    {
        // Key generation and the insert share one transaction. An exception from either leaves the
        // block before commit is reached.
        MWAdaptorContext::Transaction transaction(channel->adaptorContext());
        bool keyGiven = true;
        // One missing part makes the key incomplete: for a key of two attributes with only one
        // given, keyGiven ends false and the adaptor is asked for a key.
        for (BXString* name : BXEach<BXString>(entity->primaryKeyAttributeNames()))
            keyGiven = keyGiven && row->objectForKey(name);
        if (!keyGiven) {
            Ref<BXDictionary> key = channel->primaryKeyForNewRowWithEntity(entity);
            if (!key) throw MWToolUserError("the adaptor generates no primary key for entity " + entity->name()->utf8());
            // Generated values fill only the gaps, so a key part typed on the command line wins
            // over the generated one.
            for (const auto& [name, value] : *key)
                if (!row->objectForKey(name)) row->setObject(value, name);
        }
        channel->insertRow(row, entity);
        transaction.commit();
    }
    auto shown = make<BXMutableDictionary>();
    // Read after the insert, so generated key values are shown too. Attributes without a value in
    // the row are left out.
    for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes()))
        if (BXObject* value = row->objectForKey(attribute->name()))
            shown->setObject(BXStr(MWToolValueText(value)), attribute->name());
    std::cout << "inserted " << entity->name()->utf8() << " " << BXPropertyListText(shown) << "\n";
    return 0;
}
