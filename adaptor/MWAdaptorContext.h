// MWAdaptorContext.h - the abstract transaction scope of an adaptor: one connection and its transaction.
//
// An adaptor makes a context for each connection (MWAdaptor::createAdaptorContext); the context
// makes the channels that run statements inside its transaction (`createAdaptorChannel`). A
// database context keeps one adaptor context and forwards its own transaction operations to it.
//
// Starting, committing and rolling back on the server are the concrete context's work
// (`beginTransaction`, `commitTransaction`, `rollbackTransaction`, all must-implement here). It
// reports each finished step back through `transactionDidBegin`, `transactionDidCommit` or
// `transactionDidRollback`, which move the nesting level and post, through the default
// notification center with the context as object, one of
//
//   MWAdaptorContextBeginTransactionNotification     the level went up by one
//   MWAdaptorContextCommitTransactionNotification    the level went down by one (never below 0)
//   MWAdaptorContextRollbackTransactionNotification  the level went down by one (never below 0)
//
// which database contexts observe to keep their per-transaction snapshots. With the debug flag
// on, each step is also logged, one BXLog line each.
//
// Ownership: the context owns its adaptor; the adaptor keeps a non-owning entry for it. Each
// channel owns its context; the context keeps a non-owning list of its channels, which register
// when they are made and unregister when they are destroyed. The delegate and the debug flag
// are the context's and are copied to every channel. The debug flag of a new context comes from
// the process-wide default (`debugEnabledDefault`: the user default "MWAdaptorDebugEnabled",
// read once).
//
// A context is used by one thread at a time; it takes no lock.
#ifndef ADAPTOR_MWADAPTORCONTEXT_H
#define ADAPTOR_MWADAPTORCONTEXT_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXWeak.h"

#include <cstdint>
#include <vector>

class MWAdaptor;
class MWAdaptorChannel;

MWACCESS_EXPORT inline constinit const BXConstant MWAdaptorContextBeginTransactionNotification{
    "MWAdaptorContextBeginTransactionNotification"};
MWACCESS_EXPORT inline constinit const BXConstant MWAdaptorContextCommitTransactionNotification{
    "MWAdaptorContextCommitTransactionNotification"};
MWACCESS_EXPORT inline constinit const BXConstant MWAdaptorContextRollbackTransactionNotification{
    "MWAdaptorContextRollbackTransactionNotification"};

// The delegate operations, one bit each from the low bit; each is given the context. The
// concrete context consults them around connecting, beginning, committing and rolling back.
enum MWAdaptorContextDelegateBit : uint32_t {
    MWAdaptorContextDelegateShouldConnect = 1u << 0,   // adaptorContextShouldConnect:
    MWAdaptorContextDelegateShouldBegin = 1u << 1,     // adaptorContextShouldBegin:
    MWAdaptorContextDelegateDidBegin = 1u << 2,        // adaptorContextDidBegin:
    MWAdaptorContextDelegateShouldCommit = 1u << 3,    // adaptorContextShouldCommit:
    MWAdaptorContextDelegateDidCommit = 1u << 4,       // adaptorContextDidCommit:
    MWAdaptorContextDelegateShouldRollback = 1u << 5,  // adaptorContextShouldRollback:
    MWAdaptorContextDelegateDidRollback = 1u << 6,     // adaptorContextDidRollback:
};

class MWACCESS_EXPORT MWAdaptorContext : public BXObject {
    BX_CLASS(MWAdaptorContext, BXObject)

    MWAdaptorContext();
    ~MWAdaptorContext() override;

    // Registers with the adaptor, keeps it, and takes the debug flag from `debugEnabledDefault`.
    MWAdaptorContext* initWithAdaptor(MWAdaptor* adaptor);
    MWAdaptor* adaptor() const { return _adaptor.get(); }

    // --- Transactions ------------------------------------------------------------------------

    // Must implement: talk to the server, then call the matching `transactionDid...`.
    virtual void beginTransaction();
    virtual void commitTransaction();
    virtual void rollbackTransaction();
    // Must implement: whether a transaction may begin inside another.
    virtual bool canNestTransactions();
    // The number of transactions begun and not yet committed or rolled back.
    unsigned transactionNestingLevel() const { return _transactionNestingLevel; }
    // Called by the concrete context once the server has done the step: the level goes up by
    // one, or down by one unless it is 0; the matching notification is posted in every case.
    void transactionDidBegin();
    void transactionDidCommit();
    void transactionDidRollback();

    // A transaction for the length of a scope: begun when made, committed by `commit()`, and
    // rolled back when the scope is left without it (an exception, an early return) or when
    // `commit()` raised with the transaction still open. Nested inside an open transaction it is
    // the inner level. A rollback that fails while the scope is left is logged, not raised, since
    // it may run while another exception is in flight.
    //
    //   MWAdaptorContext::Transaction transaction(channel->adaptorContext());
    //   channel->insertRow(row, entity);
    //   transaction.commit();
    class MWACCESS_EXPORT Transaction {
    public:
        explicit Transaction(MWAdaptorContext* context);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // Commits the transaction; a second call raises BXInternalInconsistencyException.
        void commit();

    private:
        // Whether the transaction this scope began is still open on the context.
        bool isOpen() const { return _context->transactionNestingLevel() > _outerLevel; }

        Ref<MWAdaptorContext> _context;
        unsigned _outerLevel;  // the nesting level before this scope began its transaction
        bool _committed = false;
    };

    // --- Channels ----------------------------------------------------------------------------

    // Must implement: a new channel of the concrete class (MWAdaptorChannel::initWithAdaptorContext).
    virtual Ref<MWAdaptorChannel> createAdaptorChannel();
    // The live channels, newest first.
    Ref<BXArray> channels() const;
    // Whether any channel is open (oldest first), or is fetching.
    bool hasOpenChannels() const;
    bool hasBusyChannels() const;

    // --- Delegate and debugging --------------------------------------------------------------

    // The delegate is not owned: it is held weakly, and none once it has gone away.
    Ref<BXObject> delegate() const { return _delegate.load(); }
    // A delegate other than the current one is kept, its operations recorded, and given to
    // every channel (newest first); the current one again changes nothing.
    void setDelegate(BXObject* delegate);
    bool delegateRespondsTo(MWAdaptorContextDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 && !_delegate.isCleared();
    }
    // The delegate when it implements the operation and is still there; else none.
    Ref<BXObject> delegateFor(MWAdaptorContextDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 ? _delegate.load() : nullptr;
    }

    bool isDebugEnabled() const { return _debug; }
    // A new value is kept and given to every channel (newest first).
    void setDebugEnabled(bool flag);
    // The debug flag of contexts made from now on: the boolean user default
    // "MWAdaptorDebugEnabled" (absent: no), read on first use; `setDebugEnabledDefault`
    // replaces it for the rest of the process.
    static bool debugEnabledDefault();
    static void setDebugEnabledDefault(bool flag);

    // === For the adaptor channel (not for applications) =======================================

    // Called by a channel when it is made: the channel joins the list and takes the context's
    // debug flag and delegate. And when it is destroyed: it leaves the list.
    void _registerAdaptorChannel(MWAdaptorChannel* channel);
    void _unregisterAdaptorChannel(MWAdaptorChannel* channel);

private:
    Ref<MWAdaptor> _adaptor;
    std::vector<MWAdaptorChannel*> _channels;  // not owned, in creation order
    BXWeak<BXObject> _delegate;
    uint16_t _transactionNestingLevel = 0;
    bool _debug = false;
    uint32_t _delegateRespondsTo = 0;
};

#endif
