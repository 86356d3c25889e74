// CompanyRecords.java - the Java bindings against an installed MWAccess: reads the example model,
// makes a few employees as generic records of its Employee entity, and picks and orders them with
// a qualifier and sort orderings. It needs no database (the access layer's Java classes that
// fetch are not bound yet).
//
//   java -Djava.library.path=<prefix>/lib -cp <prefix>/share/java/tarn.jar \
//        <prefix>/share/MWAccess/examples/java/CompanyRecords.java <prefix>/share/MWAccess/examples/Company.mwmodeld

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;
import tarn.mw.AndQualifier;
import tarn.mw.ClassDescription;
import tarn.mw.Entity;
import tarn.mw.GenericRecord;
import tarn.mw.Model;
import tarn.mw.Qualifier;
import tarn.mw.SortOrdering;
import tarn.util.ImmutableVector;
import tarn.util.Selector;

public final class CompanyRecords {
    public static void main(String[] args) {
        Model model = new Model(args[0]);
        ClassDescription employees = (ClassDescription) ((Entity) model.entityNamed("Employee")).classDescriptionForInstances();
        Object[][] staff = {{"Ada", "Lovelace", "12000.00"}, {"Alan", "Turing", "9800.50"}, {"Grace", "Hopper", "15100.00"}};
        List<GenericRecord> records = new ArrayList<>();
        for (Object[] person : staff) {
            GenericRecord record = new GenericRecord(null, employees, null);
            record.takeValueForKey(person[0], "firstName");
            record.takeValueForKey(person[1], "lastName");
            record.takeValueForKey(new BigDecimal((String) person[2]), "salary");
            records.add(record);
        }
        AndQualifier wellPaid = new AndQualifier("salary > 10000 and lastName like '*e*'", null);
        Object chosen = Qualifier.filteredVectorWithQualifier(records, wellPaid);
        Object ordered = SortOrdering.sortedVectorUsingKeyOrderVector(chosen,
            List.of(new SortOrdering("salary", new Selector("compareDescending:"))));
        for (Object employee : (ImmutableVector) ordered) {
            GenericRecord record = (GenericRecord) employee;
            System.out.println(record.valueForKey("firstName") + " " + record.valueForKey("lastName") + ": " + record.valueForKey("salary"));
        }
    }
}
