// MWAdaptorChannelTest.cpp - the channel's shared row operations: single rows, locks, batches and their report.
//
// Department rows: id (the primary key), locationID, name.
#include "ScriptedAdaptor.h"

#include "../model/MWModelFixtures.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An address as messages print it: "0x" and every hex digit of the pointer.
std::string address(const void* object) {
    char text[32];
    // The digits are padded to sixteen, so 0x7f00 prints as 0x0000000000007f00; with the prefix
    // and the terminator that is 19 characters of the 32.
    std::snprintf(text, sizeof text, "0x%016" PRIxPTR, reinterpret_cast<uintptr_t>(object));
    return text;
}

// The exception `body` raises, kept; none when it raises nothing.
Ref<BXException> raised(const std::function<void()>& body) {
    try {
        body();
    } catch (const BXException& e) {
        // The copy is what outlives the handler. An exception of another type is not caught here
        // and fails the test that called.
        return e.copyException();
    }
    return nullptr;
}

bool isOptimisticLockingFailure(const BXException* e) {
    // An exception without user info, or without this key, gives null and so counts as no locking
    // failure.
    BXObject* kind = e->userInfo() ? e->userInfo()->objectForKey(MWAdaptorFailureKey) : nullptr;
    return kind && kind->isEqual(MWAdaptorOptimisticLockingFailure);
}

// GoogleTest makes a new fixture object for each test, so the log and the scripted counts and rows
// start afresh. The members depend on their order of declaration: department needs the model, and
// channel and log point into the stack.
class MWAdaptorChannelTest : public ::testing::Test {
protected:
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* department = model->entityNamed("Department");
    ScriptedStack stack;
    ScriptedChannel* channel = stack.channel;
    std::vector<std::string>& log = stack.context->log;
    Ref<MWQualifier> idIs7 = MWQualifier::qualifierWithQualifierFormat("id = 7");

    // A message that names the operation and the channel, as the shared operations print them.
    std::string origin(const char* operation) const { return std::string(operation) + " -- ScriptedChannel " + address(channel) + ": "; }

    Ref<BXMutableDictionary> departmentRow(int id, const char* name, int locationID = 1) {
        // Each call makes a new dictionary, so a fetched row and a snapshot with equal values are
        // still two objects, and a comparison by identity would not pass for one by value.
        auto row = make<BXMutableDictionary>();
        row->setObject(BXNumber::numberWithInt(id), "id");
        row->setObject(BXStr(name), "name");
        row->setObject(BXNumber::numberWithInt(locationID), "locationID");
        return row;
    }
    // The operator is a plain integer, which lets a test pass a number that names no operator.
    // Each operation gets the same qualifier and values, whether its operator uses them or not.
    Ref<MWAdaptorOperation> operation(int32_t adaptorOperator) {
        Ref<MWAdaptorOperation> op = make<MWAdaptorOperation>();
        op->initWithEntity(department);
        op->setAdaptorOperator(adaptorOperator);
        op->setQualifier(idIs7);
        op->setChangedValues(departmentRow(7, "Sales"));
        return op;
    }
};

// --- Single rows -------------------------------------------------------------------------------

TEST_F(MWAdaptorChannelTest, SingleRowUpdateAndDeleteRaiseUnlessExactlyOneRowChanged) {
    // A row count for the channel to report and what must come of it. Only a count of zero is
    // marked as an optimistic locking failure, since the row the caller knew is no longer found; a
    // count above one means that the qualifier met too many rows.
    struct Case {
        bool isUpdate;
        unsigned count;
        const char* reason;  // after the origin; empty: nothing raised
        bool optimistic;
    };
    const Case cases[] = {
        {true, 1, "", false},
        {true, 0, "method failed to update row in database", true},
        {true, 2, "method updated 2 rows, it is only permitted to update 1 row", false},
        {false, 1, "", false},
        {false, 0, "method failed to delete row in database", true},
        {false, 3, "method deleted 3 rows, it is only permitted to update 1 row", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.isUpdate ? "update " : "delete ") + std::to_string(c.count));
        // Replaces the previous case's script; one count is enough, because a case makes one call.
        channel->counts = {c.count};
        Ref<BXException> e = raised([&] {
            if (c.isUpdate) channel->updateValuesInRowDescribedByQualifier(departmentRow(7, "Sales"), idIs7, department);
            else channel->deleteRowDescribedByQualifier(idIs7, department);
        });
        if (!*c.reason) {
            EXPECT_FALSE(e);
            continue;
        }
        // Stops the test when nothing was raised, as the lines below read the exception.
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->hasName(MWGeneralAdaptorException));
        const char* operation = c.isUpdate ? "updateValues:inRowDescribedByQualifier:entity:" : "deleteRowDescribedByQualifier:entity:";
        // The whole text is compared. An update of 0 rows must read
        // "updateValues:inRowDescribedByQualifier:entity: -- ScriptedChannel", the address, a
        // colon and "method failed to update row in database".
        EXPECT_EQ(e->reason()->utf8(), origin(operation) + c.reason);
        EXPECT_EQ(isOptimisticLockingFailure(e), c.optimistic);
    }
}

// --- Locking -----------------------------------------------------------------------------------

TEST_F(MWAdaptorChannelTest, LockComparesTheGivenAttributesOrThePrimaryKeyWithTheSnapshot) {
    // What the caller last saw: id 7, name Sales, locationID 1.
    Ref<BXMutableDictionary> snapshot = departmentRow(7, "Sales");
    // locationID is not in this list, so a row with locationID 99 still matches the snapshot.
    Ref<BXArray> idAndName = BXArray::arrayWithObjects({department->attributeNamed("id"), department->attributeNamed("name")});
    struct Case {
        const char* what;
        // Null asks for a comparison of the primary key alone. That is why the row named Renamed
        // passes with null and fails with idAndName.
        BXArray* attributes;
        // What the select is to find. The number of rows matters as much as their values: none and
        // two both break the lock, with different reasons.
        std::vector<Ref<BXMutableDictionary>> rows;
        const char* reason;  // after the origin; empty: the lock holds
        bool optimistic;
    };
    const Case cases[] = {
        {"same values", idAndName, {departmentRow(7, "Sales")}, "", false},
        {"a changed column that is not compared", idAndName, {departmentRow(7, "Sales", 99)}, "", false},
        {"primary key only", nullptr, {departmentRow(7, "Renamed")}, "", false},
        {"a compared column changed", idAndName, {departmentRow(7, "Renamed")},
         "lock operation fetched row with different values than snapshot", true},
        {"no row", idAndName, {}, "lock operation failed to select any rows", true},
        {"two rows", idAndName, {departmentRow(7, "Sales"), departmentRow(7, "Sales")},
         "lock operation locked more than one row", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the place of whatever the previous lock left unread.
        channel->rows.assign(c.rows.begin(), c.rows.end());
        // A lock that finds its row fetches once more to learn that no other follows. With no row
        // the first fetch already ends it, and with two the second fetch brings a row, so the lock
        // cancels the rest. The log expected below shows these three patterns.
        Ref<BXException> e = raised([&] { channel->lockRowComparingAttributes(c.attributes, department, idIs7, snapshot); });
        if (!*c.reason) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->hasName(MWGeneralAdaptorException));
        EXPECT_EQ(e->reason()->utf8(), origin("lockRowComparingAttributes:entity:qualifier:snapshot:") + c.reason);
        EXPECT_EQ(isOptimisticLockingFailure(e), c.optimistic);
    }
    // Each lock selected with a lock; the primary-key lock read only the key; the lock that found
    // two rows cancelled its fetch. The first lock began the transaction, which stayed open.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "begin",
                       "select id name lock where id = 7 from Department", "fetch", "fetch",
                       "select id name lock where id = 7 from Department", "fetch", "fetch",
                       "select id lock where id = 7 from Department", "fetch", "fetch",
                       "select id name lock where id = 7 from Department", "fetch", "fetch",
                       "select id name lock where id = 7 from Department", "fetch",
                       "select id name lock where id = 7 from Department", "fetch", "fetch", "cancelFetch",
                   }));
    // Three of the six locks raised, yet the level is still 1: a failed lock leaves it to the
    // caller to end the transaction.
    EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
}

// --- Batches -----------------------------------------------------------------------------------

TEST_F(MWAdaptorChannelTest, BatchStopsAtTheFailingOperationAndReportsItWithTheWholeList) {
    // With the failing update in the middle, the log can tell a batch that stops from one that
    // goes on: the insert must appear and the delete must not.
    Ref<BXArray> batch = BXArray::arrayWithObjects(
        {operation(MWAdaptorInsertOperator).get(), operation(MWAdaptorUpdateOperator).get(), operation(MWAdaptorDeleteOperator).get()});
    // The same text as the update's entry in the expected log; the two must be kept alike.
    channel->failOn = "update Department where id = 7";
    // The failure brings user info of its own, so the test can see that the batch adds its keys to
    // it and does not replace it.
    channel->failure = BXException::exceptionWithName(MWGeneralAdaptorException, BXStr("row is locked"),
                                                      BXDictionary::dictionaryWithPairs({{BXStr("SQLSTATE"), BXStr("55P03")}}));
    Ref<BXException> e = raised([&] { channel->performAdaptorOperations(batch); });
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->hasName(MWGeneralAdaptorException));
    EXPECT_EQ(e->reason()->utf8(), "row is locked");
    // Compared by pointer: the exception must carry the very array and operation that were
    // performed, so that a caller can find the failing one among its own.
    EXPECT_EQ(e->userInfo()->objectForKey(MWAdaptorOperationsKey), batch.get());
    EXPECT_EQ(e->userInfo()->objectForKey(MWFailedAdaptorOperationKey), batch->objectAtIndex(1));
    EXPECT_TRUE(e->userInfo()->objectForKey("SQLSTATE")->isEqual(BXStr("55P03")));  // the failure's own user info stays
    // The first ran, the third never did; only the failing operation keeps an exception.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "insert Department", "update Department where id = 7"}));
    auto second = static_cast<MWAdaptorOperation*>(batch->objectAtIndex(1));
    // The exception is read on the next line, so a missing one must end the test here.
    ASSERT_TRUE(second->exception());
    EXPECT_EQ(second->exception()->reason()->utf8(), "row is locked");
    EXPECT_FALSE(static_cast<MWAdaptorOperation*>(batch->objectAtIndex(0))->exception());
    EXPECT_FALSE(static_cast<MWAdaptorOperation*>(batch->objectAtIndex(2))->exception());
}

TEST_F(MWAdaptorChannelTest, UnknownOperatorFailsTheBatchInsteadOfCountingAsDone) {
    // The number 9 stands for no operator that the batch knows, and the message must repeat it
    // along with the entity's name.
    Ref<MWAdaptorOperation> unknown = operation(9);
    Ref<BXArray> batch =
        BXArray::arrayWithObjects({operation(MWAdaptorInsertOperator).get(), unknown.get(), operation(MWAdaptorDeleteOperator).get()});
    Ref<BXException> e = raised([&] { channel->performAdaptorOperations(batch); });
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->hasName(MWGeneralAdaptorException));
    EXPECT_EQ(e->reason()->utf8(), "unrecognized adaptor operator 9 in an operation on entity \"Department\"");
    EXPECT_EQ(e->userInfo()->objectForKey(MWFailedAdaptorOperationKey), unknown.get());
    // The insert was already done when the batch failed, so an operator is checked when its turn
    // comes and not before the batch starts. A caller must expect the operations before the bad
    // one to have run.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "insert Department"}));
}

TEST_F(MWAdaptorChannelTest, EveryOperatorIsPerformedAsItsOperationSays) {
    Ref<MWAdaptorOperation> lock = operation(MWAdaptorLockOperator);
    // The list takes the place of the primary key and is not added to it: the select in the log
    // reads name and not id.
    lock->setAttributes(BXArray::arrayWithObjects({department->attributeNamed("name")}));
    Ref<MWAdaptorOperation> procedure = operation(MWAdaptorStoredProcedureOperator);
    // This operation is logged twice, as the call and as the reading of its return values, which
    // follows at once.
    procedure->setStoredProcedure(model->storedProcedureNamed("NextEmployeeID"));
    // The row has the same values that operation() sets, so the lock at the head of the batch
    // finds nothing changed and the others get their turn.
    channel->rows = {departmentRow(7, "Sales")};
    // Begun by hand, so the one "begin" in the log is this one; a batch that began its own would
    // add a second.
    stack.context->beginTransaction();
    channel->performAdaptorOperations(BXArray::arrayWithObjects(
        {lock.get(), operation(MWAdaptorInsertOperator).get(), operation(MWAdaptorUpdateOperator).get(),
         operation(MWAdaptorDeleteOperator).get(), procedure.get()}));
    // A transaction already open is used, not nested.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "select name lock where id = 7 from Department", "fetch", "fetch",
                                             "insert Department", "update Department where id = 7",
                                             "delete Department where id = 7", "execute NextEmployeeID", "returnValues"}));
}

TEST_F(MWAdaptorChannelTest, OtherExceptionsPassUnchangedWithoutTellingTheDelegate) {
    channel->failOn = "insert Department";
    // The exception's name makes the difference: under MWGeneralAdaptorException the same failure
    // would gain the batch's keys and be kept on its operation, as the tests above show.
    channel->failure = BXException::exceptionWithName(BXInvalidArgumentException, BXStr("bad row"));
    Ref<MWAdaptorOperation> insert = operation(MWAdaptorInsertOperator);
    Ref<BXException> e = raised([&] { channel->performAdaptorOperations(BXArray::arrayWithObjects({insert.get()})); });
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->hasName(BXInvalidArgumentException));
    // An exception may have no user info at all, so that is asked first.
    EXPECT_FALSE(e->userInfo() && e->userInfo()->objectForKey(MWFailedAdaptorOperationKey));
    EXPECT_FALSE(insert->exception());
}

// Answers the two batch operations of a channel's delegate: `willPerform` replaces the array
// when set, `didPerform` the exception to raise (kept as given when `replaceException` is off).
class BatchDelegate : public BXObject {
    BX_CLASS(BatchDelegate, BXObject)
    Ref<BXArray> willPerform;
    // Tells apart two meanings of an empty didPerform: with the switch off the channel's exception
    // goes back unchanged, with it on the answer is none.
    bool replaceException = false;
    Ref<BXException> didPerform;
    std::vector<std::string> told;  // "didPerform N exception|none"
};
BX_DEFINE_CLASS(BatchDelegate, BXObject)

class MWAdaptorChannelDelegateTest : public MWAdaptorChannelTest {
protected:
    // The fixture's own reference keeps the delegate alive for the whole test.
    Ref<BatchDelegate> delegate = make<BatchDelegate>();
    void SetUp() override {
        // The operations are added before setDelegate, so the channel finds them whether it asks
        // then or at each batch.
        BXClass* cls = BatchDelegate::staticClass();
        cls->addMethod("adaptorChannel:willPerformOperations:",
                       BXFunction([](BatchDelegate* self, MWAdaptorChannel*, BXArray* operations) -> Ref<BXArray> {
                           // Without a replacement the channel gets its own array back and
                           // performs it as given.
                           return self->willPerform ? self->willPerform : Ref<BXArray>(operations);
                       }));
        cls->addMethod("adaptorChannel:didPerformOperations:exception:",
                       BXFunction([](BatchDelegate* self, MWAdaptorChannel*, BXArray* operations, BXException* e) -> Ref<BXException> {
                           // The number is that of the array the channel hands over, so a failed
                           // batch of one operation is told as "didPerform 1 exception".
                           self->told.push_back("didPerform " + std::to_string(operations->count()) + (e ? " exception" : " none"));
                           return self->replaceException ? self->didPerform : Ref<BXException>(e);
                       }));
        channel->setDelegate(delegate);
    }
};

TEST_F(MWAdaptorChannelDelegateTest, DelegateMayReplaceTheOperationsAndDecidesWhatIsRaised) {
    EXPECT_TRUE(channel->delegateRespondsTo(MWAdaptorChannelDelegateWillPerformOperations));
    EXPECT_TRUE(channel->delegateRespondsTo(MWAdaptorChannelDelegateDidPerformOperations));
    // SetUp adds no such operation, so the answer must be no: each operation is asked about
    // separately, not the delegate as a whole.
    EXPECT_FALSE(channel->delegateRespondsTo(MWAdaptorChannelDelegateDidFetchRow));

    // The delegate's array is performed instead of the one given, and it is told of it.
    delegate->willPerform = BXArray::arrayWithObjects({operation(MWAdaptorDeleteOperator).get()});
    // An insert is given and a delete is logged, so the replacement runs in its place and not in
    // addition to it.
    channel->performAdaptorOperations(BXArray::arrayWithObjects({operation(MWAdaptorInsertOperator).get()}));
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "delete Department where id = 7"}));
    // Left set, it would also replace the operations of the batches that follow.
    delegate->willPerform = nullptr;

    // Answering none for a failure suppresses it.
    channel->counts = {0};
    // didPerform is still empty here, so from now on the delegate answers no exception.
    delegate->replaceException = true;
    // A count of zero makes the single-row update fail. Nothing reaches the caller, but the
    // delegate's second entry, "didPerform 1 exception", shows that the failure did happen.
    EXPECT_FALSE(raised([&] { channel->performAdaptorOperations(BXArray::arrayWithObjects({operation(MWAdaptorUpdateOperator).get()})); }));

    // Answering an exception after a batch that succeeded raises it.
    delegate->didPerform = BXException::exceptionWithName(MWGeneralAdaptorException, BXStr("refused by the delegate"));
    Ref<BXException> e = raised([&] { channel->performAdaptorOperations(BXArray::arrayWithObjects({operation(MWAdaptorInsertOperator).get()})); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->reason()->utf8(), "refused by the delegate");
    // One entry for each batch. The third says "none" although an exception was raised, because
    // the batch itself succeeded and the exception came from the delegate's answer.
    EXPECT_EQ(delegate->told, (std::vector<std::string>{"didPerform 1 none", "didPerform 1 exception", "didPerform 1 none"}));
}

// --- Rows --------------------------------------------------------------------------------------

TEST_F(MWAdaptorChannelTest, RowsFollowEachAttributeListTheyAreGiven) {
    // The layout is kept per list: alternating lists must not give rows of the other's layout.
    Ref<BXArray> fetchList = department->_attributesToFetch();
    // The same two attributes the other way round and without locationID: a row built by the wrong
    // layout puts its values under other keys.
    Ref<BXArray> reversed = BXArray::arrayWithObjects({department->attributeNamed("name"), department->attributeNamed("id")});
    Ref<BXString> a = BXStr("a"), b = BXStr("b"), c = BXStr("c");
    // These arrays hold bare pointers; a, b and c own the strings. Comparing addresses below shows
    // that the row stores the objects it was given.
    BXObject* three[] = {a, b, c};
    BXObject* two[] = {a, b};
    // On the second turn each list comes back after the other was used, which would catch a layout
    // kept from the last call without checking its list.
    for (int round = 0; round < 2; ++round) {
        Ref<BXMutableDictionary> row = channel->dictionaryWithObjects(three, fetchList);
        EXPECT_EQ(row->objectForKey("id"), a.get());
        EXPECT_EQ(row->objectForKey("name"), c.get());
        row = channel->dictionaryWithObjects(two, reversed);
        EXPECT_EQ(row->objectForKey("name"), a.get());
        EXPECT_EQ(row->objectForKey("id"), b.get());
        // Two keys and no more: locationID must not come over from the longer layout.
        EXPECT_EQ(row->count(), 2u);
    }
}

// --- Must-implement operations -----------------------------------------------------------------

// A channel and a context that implement nothing.
class BareContext : public MWAdaptorContext {
    // Nothing but the class itself is declared, so calls end in the superclass, while className()
    // still gives the subclass's name that the messages must show.
    BX_CLASS(BareContext, MWAdaptorContext)
};
BX_DEFINE_CLASS(BareContext, MWAdaptorContext)
class BareChannel : public MWAdaptorChannel {
    BX_CLASS(BareChannel, MWAdaptorChannel)
};
BX_DEFINE_CLASS(BareChannel, MWAdaptorChannel)

TEST(MWAdaptorAbstractTest, MustImplementOperationsRaiseNamingTheOperationAndTheAbstractClass) {
    // Each object is set up from the one before: the adaptor for the context, the context for the
    // channel.
    auto context = make<BareContext>();
    context->initWithAdaptor(scriptedAdaptor());
    auto channel = make<BareChannel>();
    channel->initWithAdaptorContext(context);
    struct Case {
        // The name as the message prints it, in selector form, which can differ from the C++
        // method called in the same row: "fetchRowWithZone:" has its colon though the call passes
        // no argument.
        const char* operation;
        // Gives the class name and address that the message must contain, and decides which
        // abstract class is expected.
        const BXObject* receiver;
        std::function<void()> call;
    };
    // Null arguments do, because the operation must raise its own message before it makes use of
    // them. The lambdas capture the local objects by reference and run within this test.
    const Case cases[] = {
        {"beginTransaction", context, [&] { context->beginTransaction(); }},
        {"commitTransaction", context, [&] { context->commitTransaction(); }},
        {"rollbackTransaction", context, [&] { context->rollbackTransaction(); }},
        {"canNestTransactions", context, [&] { context->canNestTransactions(); }},
        {"createAdaptorChannel", context, [&] { context->createAdaptorChannel(); }},
        {"isOpen", channel, [&] { channel->isOpen(); }},
        {"openChannel", channel, [&] { channel->openChannel(); }},
        {"closeChannel", channel, [&] { channel->closeChannel(); }},
        {"selectAttributes:fetchSpecification:lock:entity:", channel, [&] { channel->selectAttributes(nullptr, nullptr, false, nullptr); }},
        {"fetchRowWithZone:", channel, [&] { channel->fetchRowWithZone(); }},
        {"isFetchInProgress", channel, [&] { channel->isFetchInProgress(); }},
        {"cancelFetch", channel, [&] { channel->cancelFetch(); }},
        {"evaluateExpression:", channel, [&] { channel->evaluateExpression(nullptr); }},
        {"describeResults", channel, [&] { channel->describeResults(); }},
        {"setAttributesToFetch:", channel, [&] { channel->setAttributesToFetch(nullptr); }},
        {"attributesToFetch", channel, [&] { channel->attributesToFetch(); }},
        {"insertRow:forEntity:", channel, [&] { channel->insertRow(nullptr, nullptr); }},
        {"updateValues:inRowsDescribedByQualifier:entity:", channel,
         [&] { channel->updateValuesInRowsDescribedByQualifier(nullptr, nullptr, nullptr); }},
        {"deleteRowsDescribedByQualifier:entity:", channel, [&] { channel->deleteRowsDescribedByQualifier(nullptr, nullptr); }},
        {"executeStoredProcedure:withValues:", channel, [&] { channel->executeStoredProcedure(nullptr, nullptr); }},
        {"returnValuesForLastStoredProcedureInvocation", channel, [&] { channel->returnValuesForLastStoredProcedureInvocation(); }},
    };
    for (const Case& c : cases) {
        Ref<BXException> e = raised(c.call);
        // The operation is added to the output because the loop sets no trace, and a bare failure
        // would not tell which row it came from.
        ASSERT_TRUE(e) << c.operation;
        EXPECT_TRUE(e->hasName(BXInternalInconsistencyException)) << c.operation;
        // The receiver is either the context or the channel, so one comparison settles the
        // superclass.
        std::string abstract = c.receiver == context.get() ? "MWAdaptorContext" : "MWAdaptorChannel";
        // For isOpen the text is "isOpen -- BareChannel", the address, a colon, and then that
        // class "BareChannel" must implement this operation of its abstract superclass
        // "MWAdaptorChannel".
        EXPECT_EQ(e->reason()->utf8(), std::string(c.operation) + " -- " + c.receiver->className() + " " + address(c.receiver) +
                                           ": class \"" + c.receiver->className() +
                                           "\" must implement this operation of its abstract superclass \"" + abstract + "\"");
    }
    // The operations with a working default answer none and do nothing.
    EXPECT_FALSE(channel->primaryKeyForNewRowWithEntity(nullptr));
    // An adaptor that cannot describe its database may leave these alone: the caller gets none and
    // no exception.
    EXPECT_FALSE(channel->describeTableNames());
    EXPECT_FALSE(channel->describeModelWithTableNames(nullptr));
    EXPECT_FALSE(channel->describeStoredProcedureNames());
}

}  // namespace
