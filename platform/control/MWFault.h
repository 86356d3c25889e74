// MWFault.h - objects that stand for data not loaded yet, and load it on first use.
//
// A fault is an ordinary object of its final class (an enterprise object, or one of the to-many
// arrays of MWCheapCopyArray.h) that carries a fault handler. The object keeps its class and its
// address from the moment it is made: holders never see another object. Its first use fires the
// fault, once:
//
// - an enterprise object fires from `willRead()`, which key-value access runs before every
//   property is read or written, and which the typed accessors of hand-written classes run
//   (MWCustomObject.h);
// - an array fires from the first operation that reaches its elements (BXArray's
//   `loadContents`), whatever path reached it.
//
// Firing tells the handler (`faultWillFire`), which leaves any batch list it is in, then asks it
// to fill the object (`completeInitializationOfObject`). The handler clears the fault
// (`MWFault::clearFault`) before it fills the object, so that filling it through key-value
// access does not fire it again. A fault touched again while its handler is still loading it
// raises BXInternalInconsistencyException rather than loading twice. When the handler raises,
// the object stays (or becomes again) a fault, so every later use raises too.
//
// The object owns its handler. Handlers may be linked into a batch list (a store's list of
// unfired faults of one entity, walked to load several in one request); the list does not own
// them, and a handler leaves it when its fault fires, when the fault is cleared and when the
// handler is destroyed, so that no list keeps a pointer to a handler that is gone.
#ifndef CONTROL_MWFAULT_H
#define CONTROL_MWFAULT_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"
#include "plinth/BXWeak.h"

class BXString;
class MWEditingContext;
class MWGlobalID;

class MWCONTROL_EXPORT MWFaultHandler : public BXObject {
    BX_CLASS(MWFaultHandler, BXObject)

    MWFaultHandler() = default;
    ~MWFaultHandler() override;
    MWFaultHandler(const MWFaultHandler&) = delete;
    MWFaultHandler& operator=(const MWFaultHandler&) = delete;

    // The class of the object the fault stands for (its own class: faults never change class);
    // set when the object is made a fault.
    BXClass* targetClass() const noexcept { return _targetClass; }

    // Fills the object once its fault has fired. The handler clears the fault first. The base
    // raises: every handler supplies it.
    virtual void completeInitializationOfObject(BXObject* object);
    // Told just before the fault fires. The base leaves the batch list; subclasses that keep
    // more state call it.
    virtual void faultWillFire(BXObject* object);
    // The text an unfired fault describes itself with: "<Employee(0x...) Fault>" in the base.
    virtual Ref<BXString> descriptionForObject(const BXObject* object) const;

    // The extra reference count: references that holders which do not own the fault (a
    // binding's handle, a batch walk in progress) keep on its behalf. It starts at zero; the
    // object's own count is never changed by it.
    unsigned extraRefCount() const noexcept { return _extraRefCount; }
    void incrementExtraRefCount() noexcept { ++_extraRefCount; }
    // Lowers the count; answers true when it was zero already (and stays zero).
    bool decrementExtraRefCountWasZero() noexcept;

    // -- Batch lists ---------------------------------------------------------------------------
    // A list is a chain from a head handler (a bare handler that stands for no fault) through
    // `next`; a new handler is linked right after the head, so `next` leads to older handlers
    // and `previous` to newer ones and at last to the head. Neither link owns.
    void linkAfter(MWFaultHandler* previous) noexcept;
    void unlinkFromBatchList() noexcept;
    MWFaultHandler* next() const noexcept { return _next; }
    MWFaultHandler* previous() const noexcept { return _previous; }

private:
    friend class MWFault;
    BXClass* _targetClass = nullptr;
    MWFaultHandler* _next = nullptr;
    MWFaultHandler* _previous = nullptr;
    unsigned _extraRefCount = 0;
    bool _firing = false;
};

// The fault operations (class operations: MWFault has no instances).
class MWCONTROL_EXPORT MWFault {
public:
    MWFault() = delete;

    static bool isFault(const BXObject* object) noexcept;
    // Makes `object` (an enterprise object or a to-many array, unfired) a fault with `handler`,
    // which it then owns. Raises BXInvalidArgumentException for none, for an object of a class
    // that cannot be a fault, and for an object that is a fault already.
    static void makeObjectIntoFault(BXObject* object, MWFaultHandler* handler);
    // Makes a fault an ordinary object again without loading it; its handler leaves any batch
    // list. Nothing for an object that is not a fault.
    static void clearFault(BXObject* object);
    // None when `object` is not a fault.
    static MWFaultHandler* handlerForFault(const BXObject* object) noexcept;
    // Fires the fault now (nothing for an object that is not a fault); the paths of first use
    // call this.
    static void fire(BXObject* object);
};

// Where an object that can be a fault keeps its handler. Enterprise objects and the to-many
// arrays derive from it beside their BXObject base.
class MWCONTROL_EXPORT MWFaultable {
public:
    virtual ~MWFaultable();

protected:
    MWFaultable() = default;
    // Whether the object is a fault, without a cast (for the paths of first use).
    bool hasFaultHandler() const noexcept { return _faultHandler != nullptr; }
    // Called when the object becomes a fault and when it stops being one.
    virtual void faultStateChanged(bool isFault) { (void)isFault; }

private:
    friend class MWFault;
    Ref<MWFaultHandler> _faultHandler;
};

// -------------------------------------------------------------------------------------------
// Handlers that load through an editing context.

// A to-one fault registered under `globalID`: firing asks the editing context to initialise the
// object (`initializeObject:withGlobalID:editingContext:`, which reaches the store that owns it).
// The context is held weakly: a fault that outlives its context raises
// BXInternalInconsistencyException when it fires, and touches nothing.
class MWCONTROL_EXPORT MWGlobalIDFaultHandler : public MWFaultHandler {
    BX_CLASS(MWGlobalIDFaultHandler, MWFaultHandler)

    MWGlobalIDFaultHandler() = default;
    MWGlobalIDFaultHandler* initWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext);

    MWGlobalID* globalID() const noexcept { return _globalID.get(); }
    // None once the context has gone.
    Ref<MWEditingContext> editingContext() const;

    void completeInitializationOfObject(BXObject* object) override;
    // "<Employee(0x...) Fault Employee(7)>"
    Ref<BXString> descriptionForObject(const BXObject* object) const override;

protected:
    // The context, or raises naming the fault when it has gone.
    Ref<MWEditingContext> requireEditingContext(const BXObject* fault) const;

private:
    Ref<MWGlobalID> _globalID;
    BXWeak<MWEditingContext> _editingContext;
};

// A to-many array fault: firing asks the editing context for the destination objects of the
// relationship (`objectsForSourceGlobalID:relationshipName:editingContext:`) and fills the array.
class MWCONTROL_EXPORT MWArrayFaultHandler : public MWGlobalIDFaultHandler {
    BX_CLASS(MWArrayFaultHandler, MWGlobalIDFaultHandler)

    MWArrayFaultHandler() = default;
    MWArrayFaultHandler* initWithSourceGlobalID(MWGlobalID* sourceGlobalID, BXString* relationshipName,
                                                MWEditingContext* editingContext);

    BXString* relationshipName() const noexcept { return _relationshipName.get(); }

    void completeInitializationOfObject(BXObject* object) override;
    // "<ArrayFault(0x...) source: Employee(7) relationship: projects>"
    Ref<BXString> descriptionForObject(const BXObject* object) const override;

private:
    Ref<BXString> _relationshipName;
};

#endif
