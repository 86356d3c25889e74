package tarn.test;

import tarn.mw.ClassDescription;
import tarn.mw.Entity;
import tarn.mw.GenericRecord;
import tarn.mw.Model;

/** The test model's employees: generic records of the entity Employee (name, salary); and clerks. */
final class Staff {
    static final Model model = new Model(System.getProperty("tarn.test.fixtures") + "/Staff.mwmodeld");
    static final ClassDescription employees =
        (ClassDescription) ((Entity) model.entityNamed("Employee")).classDescriptionForInstances();
    // Clerks are objects of the Java class CustomObjectTest.Clerk.
    static final ClassDescription clerks =
        (ClassDescription) ((Entity) model.entityNamed("Clerk")).classDescriptionForInstances();

    private Staff() {}

    static GenericRecord employee(String name, int salary) {
        GenericRecord record = new GenericRecord(null, employees, null);
        record.takeValueForKey(name, "name");
        record.takeValueForKey(salary, "salary");
        return record;
    }
}
