// ScriptedAdaptor.h - a concrete adaptor, context and channel that record what they are asked to do.
//
// The context and its channels write one line per call into the context's `log`, in call order,
// so a test sees the transaction steps and the row operations interleaved:
//
//   "begin", "commit", "rollback"                     transaction steps (each reported back)
//   "select id name lock where id = 7 from Employee"  selectAttributes
//   "fetch", "cancelFetch"                           row fetching
//   "insert Employee", "update Employee where ..."    row changes
//   "delete Employee where ...", "execute Next"       (the rows' contents are not logged)
//   "returnValues"
//
// What the channel answers is scripted: `rows` are the rows the next fetches answer (then none),
// `counts` the row counts of the next updates and deletes (then 1), and a call whose log line
// is `failOn` raises `failure` after it is logged. The context's `failOn` and `failure` do the
// same for a transaction step, which then is not reported back (the transaction stays open).
#ifndef TESTS_ADAPTOR_SCRIPTEDADAPTOR_H
#define TESTS_ADAPTOR_SCRIPTEDADAPTOR_H

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "access/MWAccess.h"

#include <deque>
#include <string>
#include <vector>

class ScriptedContext : public MWAdaptorContext {
    BX_CLASS(ScriptedContext, MWAdaptorContext)

    std::vector<std::string> log;
    std::string failOn;
    Ref<BXException> failure;

    void beginTransaction() override {
        step("begin");
        transactionDidBegin();
    }
    void commitTransaction() override {
        step("commit");
        transactionDidCommit();
    }
    void rollbackTransaction() override {
        step("rollback");
        transactionDidRollback();
    }
    void step(const char* name) {
        log.emplace_back(name);
        if (failure && failOn == name) failure->raise();
    }
    bool canNestTransactions() override { return true; }
    Ref<MWAdaptorChannel> createAdaptorChannel() override;
};

class ScriptedChannel : public MWAdaptorChannel {
    BX_CLASS(ScriptedChannel, MWAdaptorChannel)

    std::deque<Ref<BXMutableDictionary>> rows;
    std::deque<unsigned> counts;
    std::string failOn;
    Ref<BXException> failure;
    bool open = false;
    bool fetching = false;

    bool isOpen() override { return open; }
    void openChannel() override { open = true; }
    void closeChannel() override { open = false; }
    void selectAttributes(BXArray* attributes, MWFetchSpecification* specification, bool lock, MWEntity* entity) override {
        std::string line = "select";
        for (MWAttribute* attribute : BXEach<MWAttribute>(attributes)) line += " " + attribute->name()->utf8();
        if (lock) line += " lock";
        if (MWQualifier* qualifier = specification->qualifier()) line += " where " + qualifier->description()->utf8();
        record(line + " from " + entity->name()->utf8());
        fetching = true;
    }
    Ref<BXMutableDictionary> fetchRowWithZone() override {
        record("fetch");
        if (rows.empty()) {
            fetching = false;
            return nullptr;
        }
        Ref<BXMutableDictionary> row = rows.front();
        rows.pop_front();
        return row;
    }
    bool isFetchInProgress() override { return fetching; }
    void cancelFetch() override {
        record("cancelFetch");
        rows.clear();
        fetching = false;
    }
    void insertRow(BXDictionary*, MWEntity* entity) override { record("insert " + entity->name()->utf8()); }
    unsigned updateValuesInRowsDescribedByQualifier(BXDictionary*, MWQualifier* qualifier, MWEntity* entity) override {
        record("update " + entity->name()->utf8() + where(qualifier));
        return nextCount();
    }
    unsigned deleteRowsDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity) override {
        record("delete " + entity->name()->utf8() + where(qualifier));
        return nextCount();
    }
    void executeStoredProcedure(MWStoredProcedure* procedure, BXDictionary*) override {
        record("execute " + procedure->name()->utf8());
    }
    Ref<BXDictionary> returnValuesForLastStoredProcedureInvocation() override {
        record("returnValues");
        return BXDictionary::dictionary();
    }

private:
    static std::string where(MWQualifier* qualifier) {
        return qualifier ? " where " + qualifier->description()->utf8() : std::string();
    }
    unsigned nextCount() {
        if (counts.empty()) return 1;
        unsigned count = counts.front();
        counts.pop_front();
        return count;
    }
    void record(const std::string& line) {
        static_cast<ScriptedContext*>(adaptorContext())->log.push_back(line);
        if (failure && line == failOn) failure->raise();
    }
};

inline Ref<MWAdaptorChannel> ScriptedContext::createAdaptorChannel() {
    Ref<ScriptedChannel> channel = make<ScriptedChannel>();
    channel->initWithAdaptorContext(this);
    return channel;
}

class ScriptedAdaptor : public MWAdaptor {
    BX_CLASS(ScriptedAdaptor, MWAdaptor)

    ScriptedAdaptor() = default;
    Ref<MWAdaptorContext> createAdaptorContext() override {
        Ref<ScriptedContext> context = make<ScriptedContext>();
        context->initWithAdaptor(this);
        return context;
    }
};

inline Ref<ScriptedAdaptor> scriptedAdaptor() {
    Ref<ScriptedAdaptor> adaptor = make<ScriptedAdaptor>();
    adaptor->initWithName(BXStr("Scripted"));
    return adaptor;
}

// A scripted adaptor, a new context of it and a new channel of that.
struct ScriptedStack {
    Ref<ScriptedAdaptor> adaptor = scriptedAdaptor();
    Ref<ScriptedContext> context = BXCast<ScriptedContext>(adaptor->createAdaptorContext());
    Ref<ScriptedChannel> channel = BXCast<ScriptedChannel>(context->createAdaptorChannel());
};

#endif
