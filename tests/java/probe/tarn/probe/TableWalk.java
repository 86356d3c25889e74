package tarn.probe;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import tarn.util.Trestle;

/**
 * Answers, for each line "NATIVE-CLASS OPERATION instance|class" on standard input, whether this
 * process with both binding libraries loaded has the class ("no-class") and the operation
 * ("reached" or "no-operation"), one answer a line.
 */
public final class TableWalk {
    private TableWalk() {}

    public static void main(String[] args) throws Exception {
        Class.forName("tarn.mw.EditingContext");  // loads MWControlJava
        Class.forName("tarn.mw.Model");  // loads MWAccessJava
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        StringBuilder out = new StringBuilder();
        for (String line; (line = in.readLine()) != null;) {
            String[] fields = line.split(" ");
            if (!Trestle.reaches(fields[0], null, false)) out.append("no-class\n");
            else if (Trestle.reaches(fields[0], fields[1], fields[2].equals("class"))) out.append("reached\n");
            else out.append("no-operation\n");
        }
        System.out.print(out);
    }
}
