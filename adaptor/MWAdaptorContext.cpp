// MWAdaptorContext.cpp - the abstract transaction scope of an adaptor: one connection and its transaction.
#include "adaptor/MWAdaptorContext.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"

#include "model/internal/MWDelegateBits.h"

#include "control/MWRequestConcreteImplementation.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXUserDefaults.h"

#include <algorithm>
#include <atomic>

// Keeps the transaction level, the list of channels and the settings shared with them, and leaves
// the work on the server to a concrete subclass. That subclass overrides the begin, commit and
// rollback operations and reports each finished step through the matching transactionDid method,
// which moves the level and tells observers. The scoped Transaction relies on those reports: it
// compares the current level with the one it noted at the start.
BX_DEFINE_CLASS(MWAdaptorContext, BXObject)

namespace {

// The debug default of new contexts: not read yet, off or on.
enum DebugDefault : int { NotRead, Off, On };
// Shared by the whole process and atomic, since contexts on different threads may ask for it at
// once.
std::atomic<int> debugDefault{NotRead};

// Each selector must stay beside its own bit, because callers test the bit before they send the
// message.
constexpr internal::MWDelegateOperation delegateOperations[] = {
    {"adaptorContextShouldConnect:", MWAdaptorContextDelegateShouldConnect},
    {"adaptorContextShouldBegin:", MWAdaptorContextDelegateShouldBegin},
    {"adaptorContextDidBegin:", MWAdaptorContextDelegateDidBegin},
    {"adaptorContextShouldCommit:", MWAdaptorContextDelegateShouldCommit},
    {"adaptorContextDidCommit:", MWAdaptorContextDelegateDidCommit},
    {"adaptorContextShouldRollback:", MWAdaptorContextDelegateShouldRollback},
    {"adaptorContextDidRollback:", MWAdaptorContextDelegateDidRollback},
};

}  // namespace

MWAdaptorContext::MWAdaptorContext() = default;

MWAdaptorContext::~MWAdaptorContext() {
    // Members are destroyed after this body, so the adaptor is still alive to drop its non-owning
    // entry.
    if (_adaptor) _adaptor->_unregisterAdaptorContext(this);
}

MWAdaptorContext* MWAdaptorContext::initWithAdaptor(MWAdaptor* adaptor) {
    if (adaptor) adaptor->_registerAdaptorContext(this);
    _adaptor = adaptor;
    // The default is copied here, so changing it later does not reach this context.
    _debug = debugEnabledDefault();
    return this;
}

// --- Transactions ----------------------------------------------------------------------------

void MWAdaptorContext::beginTransaction() {
    internal::MWRequestConcreteImplementation(this, "beginTransaction", staticClass());
}

void MWAdaptorContext::commitTransaction() {
    internal::MWRequestConcreteImplementation(this, "commitTransaction", staticClass());
}

void MWAdaptorContext::rollbackTransaction() {
    internal::MWRequestConcreteImplementation(this, "rollbackTransaction", staticClass());
}

bool MWAdaptorContext::canNestTransactions() {
    // There is no return statement, so this relies on the call not coming back.
    internal::MWRequestConcreteImplementation(this, "canNestTransactions", staticClass());
}

void MWAdaptorContext::transactionDidBegin() {
    // The level moves before the notification goes out, so observers already read the new one.
    ++_transactionNestingLevel;
    BXNotificationCenter::defaultCenter()->postNotificationName(MWAdaptorContextBeginTransactionNotification, this);
    if (_debug) BXLog(" === Begin Internal Transaction\n");
}

void MWAdaptorContext::transactionDidCommit() {
    // The level is unsigned: without the check, a report at 0 would wrap it to 65535 and the
    // context would seem to be inside a transaction.
    if (_transactionNestingLevel > 0) --_transactionNestingLevel;
    BXNotificationCenter::defaultCenter()->postNotificationName(MWAdaptorContextCommitTransactionNotification, this);
    if (_debug) BXLog(" === Commit Internal Transaction\n");
}

void MWAdaptorContext::transactionDidRollback() {
    if (_transactionNestingLevel > 0) --_transactionNestingLevel;
    BXNotificationCenter::defaultCenter()->postNotificationName(MWAdaptorContextRollbackTransactionNotification, this);
    if (_debug) BXLog(" === Rollback Internal Transaction\n");
}

// --- Scoped transactions ----------------------------------------------------------------------

MWAdaptorContext::Transaction::Transaction(MWAdaptorContext* context)
    : _context(context), _outerLevel(context->transactionNestingLevel()) {
    // The outer level is noted first. Begun at level 1, the scope sees 2 > 1 and counts as open
    // until the level is back at 1. If this call raises, the destructor does not run, so no
    // rollback is tried.
    _context->beginTransaction();
}

MWAdaptorContext::Transaction::~Transaction() {
    // A transaction already ended by a direct call on the context must not be rolled back again,
    // as that would hit the outer one.
    if (_committed || !isOpen()) return;
    try {
        _context->rollbackTransaction();
    } catch (const BXException& exception) {
        BXLog("rolling back a scoped transaction of adaptor \"%@\" failed: %@", _context->adaptor()->name(),
              exception.reason());
    }
}

void MWAdaptorContext::Transaction::commit() {
    if (_committed)
        BXException::raise(BXInternalInconsistencyException, "a scoped transaction of adaptor \"%@\" committed twice",
                           _context->adaptor()->name());
    if (isOpen()) _context->commitTransaction();
    // Set last, so that a commit that raises leaves the destructor free to roll back.
    _committed = true;
}

// --- Channels --------------------------------------------------------------------------------

Ref<MWAdaptorChannel> MWAdaptorContext::createAdaptorChannel() {
    internal::MWRequestConcreteImplementation(this, "createAdaptorChannel", staticClass());
}

Ref<BXArray> MWAdaptorContext::channels() const {
    BXArray::Storage newestFirst(_channels.rbegin(), _channels.rend());
    return make<BXArray>(std::move(newestFirst));
}

bool MWAdaptorContext::hasOpenChannels() const {
    return std::any_of(_channels.begin(), _channels.end(), [](MWAdaptorChannel* channel) { return channel->isOpen(); });
}

bool MWAdaptorContext::hasBusyChannels() const {
    return std::any_of(_channels.begin(), _channels.end(),
                       [](MWAdaptorChannel* channel) { return channel->isFetchInProgress(); });
}

void MWAdaptorContext::_registerAdaptorChannel(MWAdaptorChannel* channel) {
    _channels.push_back(channel);
    channel->setDebugEnabled(_debug);
    // The delegate is loaded into a strong reference that lasts through this call.
    channel->setDelegate(delegate());
}

void MWAdaptorContext::_unregisterAdaptorChannel(MWAdaptorChannel* channel) {
    std::erase(_channels, channel);
}

// --- Delegate and debugging ------------------------------------------------------------------

void MWAdaptorContext::setDelegate(BXObject* delegate) {
    // A delegate that has gone away loads as null, so setting null then returns here with the old
    // bits in place. They do no harm, since the bit queries also check the weak reference.
    if (this->delegate().get() == delegate) return;
    _delegate = delegate;
    _delegateRespondsTo = internal::MWDelegateBits(delegate, delegateOperations);
    for (auto channel = _channels.rbegin(); channel != _channels.rend(); ++channel) (*channel)->setDelegate(delegate);
}

void MWAdaptorContext::setDebugEnabled(bool flag) {
    if (_debug == flag) return;
    _debug = flag;
    for (auto channel = _channels.rbegin(); channel != _channels.rend(); ++channel) (*channel)->setDebugEnabled(flag);
}

bool MWAdaptorContext::debugEnabledDefault() {
    int value = debugDefault.load(std::memory_order_acquire);
    if (value == NotRead) {
        value = BXUserDefaults::standardUserDefaults()->boolForKey("MWAdaptorDebugEnabled") ? On : Off;
        // A failed exchange writes the stored value into expected. If Off was read here while
        // another thread stored On, expected becomes On and that is returned.
        int expected = NotRead;
        // A default set meanwhile by setDebugEnabledDefault wins over the one read here.
        if (!debugDefault.compare_exchange_strong(expected, value, std::memory_order_acq_rel)) value = expected;
    }
    return value == On;
}

// Stored before the first query, this value also keeps the user default from being read.
void MWAdaptorContext::setDebugEnabledDefault(bool flag) { debugDefault.store(flag ? On : Off, std::memory_order_release); }
