// MWAdaptor.h - the abstract database adaptor: one kind of server and one set of connection settings.
//
// The access layer never talks to a server itself. It asks an adaptor for adaptor contexts
// (`createAdaptorContext`, one per connection and transaction), those for adaptor channels, and
// has the channels run the SQL that the adaptor's expression class builds. Concrete adaptors
// (one per database product) are bundles loaded by name: an adaptor named N is the framework
// "<N>MWAdaptor.framework" in "Frameworks/" of one of the standard library directories, whose
// info dictionary names the adaptor class ("MWAdaptorClassName", a subclass of MWAdaptor) and
// the adaptor interface version ("MWAdaptorMajorVersion"). "None" is the placeholder adaptor
// (MWNoneAdaptor.h), found without any bundle; so is any adaptor class linked into the program.
//
// An adaptor is made only by `adaptorWithName` or `adaptorWithModel`: allocation is refused on
// MWAdaptor itself. Its contexts register themselves when made and unregister when destroyed;
// the adaptor keeps a non-owning list of them and never owns them (each context owns its
// adaptor).
//
// Operations a concrete adaptor must supply are virtual here and raise the must-implement error
// (`_requestConcreteImplementationForSelector`) on the abstract class, answering none, zero or
// no when that returns. Class operations that a concrete adaptor overrides (the type operations
// and the model conversions) are registered by name in the adaptor class's table of class
// operations (`BXClass::addClassMethod`) and found through it, superclasses included: the C++
// entry points below take the adaptor class they are sent to.
//
// Process-wide state, shared by every adaptor and made on first use: the adaptor cache (framework
// paths, bundles, info dictionaries and login panels, looked up once per name; a failed lookup
// leaves nothing behind, so an adaptor installed later is still found), and the expression class
// registry (adaptor class name -> SQL expression class name). Both live until the process ends
// and are guarded by one lock, so adaptors may be looked up from several threads; an adaptor
// object itself is used by one thread at a time.
#ifndef ADAPTOR_MWADAPTOR_H
#define ADAPTOR_MWADAPTOR_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <cstdint>
#include <string_view>
#include <vector>

class BXBundle;
class BXCalendarDate;
class BXData;
class BXNumber;
class MWAdaptorContext;
class MWAttribute;
class MWEntity;
class MWLoginPanel;
class MWModel;

// The delegate operations, one bit each from the low bit.
enum MWAdaptorDelegateBit : uint32_t {
    MWAdaptorDelegateProcessValue = 1u << 0,  // adaptor:fetchedValueForValue:attribute:
};

class MWACCESS_EXPORT MWAdaptor : public BXObject {
    BX_CLASS(MWAdaptor, BXObject)

    ~MWAdaptor() override;

    // --- Finding and making adaptors (class operations) ---------------------------------------

    // A new adaptor of the class `classForAdaptorNamed` finds, initialised with the name.
    static Ref<MWAdaptor> adaptorWithName(const BXString* name);
    // `adaptorWithName` with the model's adaptor name, then the model's connection dictionary.
    // Raises BXInvalidArgumentException when the model names no adaptor.
    static Ref<MWAdaptor> adaptorWithModel(MWModel* model);
    // The adaptor class, loading its bundle when the class is not in the process yet. Raises
    // BXInvalidArgumentException for a name that is not a plain name (empty, "." or "..", or
    // holding a path separator), for an adaptor without a class name, without a bundle, whose
    // bundle does not yield the class, or whose class is not an adaptor class.
    static BXClass* classForAdaptorNamed(const BXString* name);
    // The class name, after mapping the old names ("Oracle7" -> "Oracle", "Informix5" ->
    // "Informix"); "MWNoneAdaptor" for "None"; none when the info dictionary names no class.
    static Ref<BXString> classNameForAdaptorNamed(const BXString* name);
    static BXBundle* bundleForAdaptorNamed(const BXString* name);
    static Ref<BXString> pathForAdaptorNamed(const BXString* name);
    static Ref<BXDictionary> infoDictionaryForAdaptorNamed(const BXString* name);
    // The adaptor cache's entry for the name, made empty on first use.
    static Ref<BXMutableDictionary> dictionaryForAdaptorNamed(const BXString* name);
    // Name + "MWAdaptor", and back (a name without that ending comes back unchanged).
    static Ref<BXString> frameworkNameForAdaptorName(const BXString* name);
    static Ref<BXString> adaptorNameForFrameworkName(const BXString* name);

    // The names of the adaptors installed for interface version 2, in the order of the library
    // directories, each once.
    static Ref<BXArray> availableAdaptorNames();
    static Ref<BXArray> _availableNamesForMajorVersion(int version);
    // Each standard library directory with "Frameworks" appended, in search order.
    static Ref<BXArray> _frameworkPaths();
    // The platform info dictionary of the framework at the path
    // ("<path>/Resources/Info-<platform>.plist"), or none.
    static Ref<BXDictionary> infoDictionaryForFrameworkAtPath(const BXString* path);

    // --- The expression class registry (class operation) --------------------------------------

    // Registers the SQL expression class name for an adaptor class name; none removes it. Takes
    // effect at the next `expressionClass` of every adaptor of that class.
    static void setExpressionClassName(const BXString* expressionClassName, const BXString* adaptorClassName);

    // --- Types and model conversions (class operations sent to an adaptor class) --------------

    // Must implement: the value class name for a database type name.
    static Ref<BXString> internalTypeForExternalType(BXClass* adaptorClass, const BXString* externalType, MWModel* model);
    // Must implement: the database type names the adaptor offers.
    static Ref<BXArray> externalTypesWithModel(BXClass* adaptorClass, MWModel* model);
    // Default: nothing; concrete adaptors set the attribute's external type.
    static void assignExternalTypeForAttribute(BXClass* adaptorClass, MWAttribute* attribute);
    // The column name made from the attribute name, then the external type.
    static void assignExternalInfoForAttribute(BXClass* adaptorClass, MWAttribute* attribute);
    // For a column attribute: column name = the name in capitals with "_" between words.
    static void _assignExternalNameForAttribute(BXClass* adaptorClass, MWAttribute* attribute);
    // Table name = the entity name converted the same way.
    static void assignExternalInfoForEntity(BXClass* adaptorClass, MWEntity* entity);
    // Names for an entity that has none, and external types for all its attributes.
    static void _recursivelyConvertEntity(BXClass* adaptorClass, MWEntity* entity);
    // Converts every entity of the model for the adaptor class and removes its stored procedures.
    static void assignExternalInfoForEntireModel(BXClass* adaptorClass, MWModel* model);

    // --- Login panels (class operation sent to an adaptor class) -------------------------------

    // The adaptor class's login panel, loaded once from the "LoginPanel.bundle" resource of the
    // class's bundle; none without a graphical application or without a panel.
    static Ref<MWLoginPanel> sharedLoginPanelInstance(BXClass* adaptorClass);

    // --- The adaptor -------------------------------------------------------------------------

    // Keeps a copy of the name; sets nothing else.
    MWAdaptor* initWithName(const BXString* name);
    BXString* name() const { return _name.get(); }
    BXDictionary* connectionDictionary() const { return _connectionDictionary.get(); }
    // Refused (BXInvalidArgumentException) while `hasOpenChannels`; else keeps a copy and
    // forgets the database encoding it had taken from the previous dictionary.
    void setConnectionDictionary(const BXDictionary* dictionary);
    // Must implement: raises when the connection dictionary cannot be used.
    virtual void assertConnectionDictionaryIsValid();
    // Whether the adaptor's connection dictionary equals the model's.
    bool canServiceModel(MWModel* model) const;
    // The directory holding the model the adaptor was made for (`adaptorWithModel`), against
    // which an adaptor resolves the relative file names of its connection dictionary, so that a
    // model and its database travel together; none for an adaptor made by name or for a model
    // without a path.
    BXString* modelDirectory() const { return _modelDirectory.get(); }
    void setModelDirectory(BXString* directory) { _modelDirectory = directory; }

    // --- Contexts ----------------------------------------------------------------------------

    // Must implement: a new context of this adaptor.
    virtual Ref<MWAdaptorContext> createAdaptorContext();
    // The live contexts, newest first.
    Ref<BXArray> contexts() const;
    // Whether any context has an open channel (oldest context first).
    bool hasOpenChannels() const;

    // --- SQL ---------------------------------------------------------------------------------

    // The class registered for this adaptor's class, else `defaultExpressionClass`. Raises
    // BXInternalInconsistencyException when the registered class is not in the process.
    BXClass* expressionClass();
    // Must implement: the adaptor's own expression class; "MWSQLExpression" when that returns.
    virtual BXClass* defaultExpressionClass();
    // Must implement: whether columns of the database type can appear in a WHERE clause.
    virtual bool isValidQualifierType(const BXString* typeName, MWModel* model);

    // --- Fetched values ----------------------------------------------------------------------

    // The value as a fetch would answer it: the delegate's answer when it has one, else the
    // typed hook for strings, numbers, dates and data; null, values of attributes with a value
    // factory and other kinds come back unchanged.
    Ref<BXObject> fetchedValueForValue(BXObject* value, MWAttribute* attribute);
    // Default: the value unchanged; concrete adaptors apply column width, precision or rounding.
    virtual Ref<BXObject> fetchedValueForStringValue(BXString* value, MWAttribute* attribute);
    virtual Ref<BXObject> fetchedValueForNumberValue(BXNumber* value, MWAttribute* attribute);
    virtual Ref<BXObject> fetchedValueForDateValue(BXCalendarDate* value, MWAttribute* attribute);
    virtual Ref<BXObject> fetchedValueForDataValue(BXData* value, MWAttribute* attribute);

    // The value of a text column as the attribute makes it from the column's bytes in the
    // database encoding. Raises MWGeneralAdaptorException, naming the entity, the attribute and
    // the encoding, for bytes that are not valid text in the encoding, so that corrupt text is
    // never taken for NULL. Concrete channels read text columns through it.
    Ref<BXObject> newValueForTextBytes(const void* bytes, size_t length, MWAttribute* attribute);

    // --- Written values ----------------------------------------------------------------------

    // Raises MWGeneralAdaptorException, naming the attribute and its entity, for text that is not
    // valid UTF-8: a database would keep bytes that no fetch reads back as text. Every adaptor's
    // binding, and the SQL literal of a string, check text with it before it is written.
    static void assertValidTextForAttribute(const BXString* text, const MWAttribute* attribute);

    // The string encoding of the database: named by "databaseEncoding" in the connection
    // dictionary (any letter case), else the default 8-bit encoding. Worked out once per
    // connection dictionary. Raises BXInvalidArgumentException for a name of no encoding.
    unsigned databaseEncoding();

    // --- Delegate ----------------------------------------------------------------------------

    // The delegate is not owned: it is held weakly, and none once it has gone away.
    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate);
    bool delegateRespondsTo(MWAdaptorDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 && !_delegate.isCleared();
    }

    // --- Login panels ------------------------------------------------------------------------

    // The shared panel's answer for this adaptor without validation; none without a panel.
    virtual Ref<BXDictionary> runLoginPanel();
    // The same with validation; whether the panel answered a dictionary.
    virtual bool runLoginPanelAndValidateConnectionDictionary();

    // === For the other classes of the adaptor layer (not for applications) ====================

    // Called by an adaptor context when it is made and when it is destroyed: the list holds one
    // non-owning entry per live context, in creation order.
    void _registerAdaptorContext(MWAdaptorContext* context);
    void _unregisterAdaptorContext(MWAdaptorContext* context);

    // Raises the must-implement error for the operation, naming the class MWAdaptor; the
    // placeholder adaptor does nothing instead. The class form takes the class sent to.
    virtual void _requestConcreteImplementationForSelector(std::string_view operation) const;
    static void _requestConcreteImplementationForSelector(BXClass* adaptorClass, std::string_view operation);

protected:
    // Adaptors are made through their class (`alloc` of a subclass), never of MWAdaptor itself.
    MWAdaptor() = default;

private:
    Ref<BXString> _name;
    Ref<BXDictionary> _connectionDictionary;
    uint32_t _encoding = 0;  // 0: not worked out yet for the current connection dictionary
    std::vector<MWAdaptorContext*> _contexts;  // not owned; each context unregisters when destroyed
    Ref<BXString> _expressionClassName;
    BXClass* _expressionClass = nullptr;
    BXWeak<BXObject> _delegate;
    uint32_t _delegateRespondsTo = 0;
    Ref<BXString> _modelDirectory;
};

#endif
