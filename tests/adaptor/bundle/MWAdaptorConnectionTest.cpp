// MWAdaptorConnectionTest.cpp - an adaptor's connection dictionary, its database encoding, its contexts.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include "../../model/MWModelFixtures.h"

#include <gtest/gtest.h>

namespace {

// A context of any adaptor whose channel is open from the start.
class OpenChannel : public MWAdaptorChannel {
    BX_CLASS(OpenChannel, MWAdaptorChannel)
    bool isOpen() override { return true; }
};
BX_DEFINE_CLASS(OpenChannel, MWAdaptorChannel)

Ref<MWAdaptor> recordingAdaptor() {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that answers one. Callers that go on to use the adaptor therefore assert it again,
    // so that a null one ends their test.
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("Recording"));
    EXPECT_TRUE(adaptor) << "the recording adaptor was not found in the build tree";
    return adaptor;
}

// Builds a dictionary with the encoding as its sole entry. The name is not checked here, so tests
// can pass names of no encoding.
Ref<BXDictionary> connection(std::string_view encodingName) {
    return BXDictionary::dictionaryWithPairs({{BXStr("databaseEncoding"), BXStr(encodingName)}});
}

TEST(MWAdaptorConnectionTest, AdaptorForAModelTakesACopyOfItsConnectionDictionary) {
    Ref<MWModel> model = make<MWModel>();
    model->setAdaptorName(BXStr("Recording"));
    Ref<BXMutableDictionary> settings = BXMutableDictionary::dictionary();
    settings->setObject(BXStr("/tmp/db"), "path");
    model->setConnectionDictionary(settings);
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(model);
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(adaptor->className(), "RecordingAdaptor");
    EXPECT_TRUE(adaptor->canServiceModel(model));
    // Changing the caller's dictionary after the adaptor was made must not reach the adaptor,
    // which still answers "/tmp/db".
    settings->setObject(BXStr("/tmp/other"), "path");
    EXPECT_EQ(adaptor->connectionDictionary()->stringForKey("path")->utf8(), "/tmp/db");

    // This model differs from the first in two ways: it has no adaptor name, and its path is now
    // "/tmp/other". The refusal below does not show which of them decides.
    Ref<MWModel> other = make<MWModel>();
    other->setConnectionDictionary(settings);
    EXPECT_FALSE(adaptor->canServiceModel(other));
    EXPECT_FALSE(adaptor->canServiceModel(nullptr));
    other->setName(BXStr("Other"));
    EXPECT_EQ(raisedReason([&] { MWAdaptor::adaptorWithModel(other); }),
              "adaptorWithModel:: No adaptor name specified in the model file named Other\n");
}

TEST(MWAdaptorConnectionTest, DatabaseEncodingIsNamedInAnyLetterCase) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    // No connection dictionary has been set yet, so the default C string encoding is answered.
    EXPECT_EQ(adaptor->databaseEncoding(), BXString::defaultCStringEncoding());
    // The spelling comes from the library instead of a literal, so the test holds whatever name
    // the library gives this encoding.
    std::string latin1 = BXString::localizedNameOfStringEncoding(BXStringEncodingISOLatin1)->utf8();
    for (Ref<BXString> name : {BXStr(latin1), BXStr(latin1)->uppercaseString(), BXStr(latin1)->lowercaseString()}) {
        adaptor->setConnectionDictionary(connection(name->view()));
        EXPECT_EQ(adaptor->databaseEncoding(), BXStringEncodingISOLatin1) << name->utf8();
    }
    // A name of no encoding raises on every call, and a good dictionary mends it.
    adaptor->setConnectionDictionary(connection("Klingon"));
    // The second call shows that a failed lookup is not remembered as an answer.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(raisedReason([&] { adaptor->databaseEncoding(); }),
                  "databaseEncoding: illegal value for key 'databaseEncoding' in connection dictionary for adaptor "
                  "named: 'Recording'\n");
    adaptor->setConnectionDictionary(connection(BXString::localizedNameOfStringEncoding(BXStringEncodingUTF8)->view()));
    EXPECT_EQ(adaptor->databaseEncoding(), BXStringEncodingUTF8);
}

// The encoding worked out from one dictionary is not kept for the next.
TEST(MWAdaptorConnectionTest, ANewConnectionDictionaryDropsTheEncodingOfTheOldOne) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    adaptor->setConnectionDictionary(connection(BXString::localizedNameOfStringEncoding(BXStringEncodingISOLatin1)->view()));
    // This call matters beyond its check: it makes the adaptor work out Latin-1 before the
    // dictionary is dropped. Without it there would be no earlier result that could wrongly
    // survive.
    ASSERT_EQ(adaptor->databaseEncoding(), BXStringEncodingISOLatin1);
    adaptor->setConnectionDictionary(nullptr);
    EXPECT_EQ(adaptor->databaseEncoding(), BXString::defaultCStringEncoding());
}

// Contexts register with the adaptor and leave when they go; the adaptor owns none of them.
TEST(MWAdaptorConnectionTest, ContextsAreListedNewestFirstAndOpenChannelsLockTheDictionary) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    Ref<MWAdaptorContext> older = make<MWAdaptorContext>();
    older->initWithAdaptor(adaptor);
    {
        // The inner block bounds the lives of the newer context, its channel and the array listing
        // the contexts, so the checks after it see only the older context.
        Ref<MWAdaptorContext> newer = make<MWAdaptorContext>();
        newer->initWithAdaptor(adaptor);
        Ref<BXArray> contexts = adaptor->contexts();
        ASSERT_EQ(contexts->count(), 2u);
        EXPECT_EQ(contexts->objectAtIndex(0), newer.get());
        EXPECT_EQ(contexts->objectAtIndex(1), older.get());
        EXPECT_FALSE(adaptor->hasOpenChannels());

        // The channel counts as open without an openChannel call, since its isOpen is always true.
        // It belongs to the newer context, and the adaptor sees it through that context.
        Ref<OpenChannel> channel = make<OpenChannel>();
        channel->initWithAdaptorContext(newer);
        EXPECT_TRUE(adaptor->hasOpenChannels());
        EXPECT_EQ(raisedReason([&] { adaptor->setConnectionDictionary(connection("x")); }),
                  "*** -setConnectionDictionary::connection dictionary cannot be set while there are open channels");
        // The refused call changed nothing: the adaptor still has no dictionary, as before.
        EXPECT_EQ(adaptor->connectionDictionary(), nullptr);
    }
    ASSERT_EQ(adaptor->contexts()->count(), 1u);
    EXPECT_EQ(adaptor->contexts()->objectAtIndex(0), older.get());
    EXPECT_FALSE(adaptor->hasOpenChannels());
    // The same call that was refused above now succeeds. "x" is accepted because setting a
    // dictionary does not check the encoding name; databaseEncoding does that when it is asked.
    adaptor->setConnectionDictionary(connection("x"));
    EXPECT_TRUE(adaptor->connectionDictionary());
}

}  // namespace
