// MWModelLoadBench.cpp - whether reading a whole model directory scales linearly with its size.
//
// `loadAllModelObjects` builds every entity of a model from its file, with its attributes,
// relationships and keys. Each entity should cost the same whatever the number of others, so
// this writes two model directories into a temporary directory, one of 2,000 and one of 16,000
// entities (each entity three attributes and a relationship to the next), and compares loading
// the large one with eight times loading the small one. Prints
// `ratio load-16000-entities-vs-2000-times-8 VALUE` (near 1 when loading scales linearly).
#include "access/MWAccess.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

std::string entityName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%05d", i);
    return name;
}

// Writes a model directory of `count` entities under `parent`; answers its path.
std::string writeModel(const std::string& parent, int count) {
    std::string path = parent + "/Load" + std::to_string(count) + ".mwmodeld";
    std::filesystem::create_directory(path);
    std::ofstream index(path + "/index.mwmodeld");
    index << "{\n    MWModelVersion = \"2.1\";\n    adaptorName = SQLite;\n    entities = (\n";
    for (int i = 0; i < count; ++i) {
        std::string name = entityName(i);
        index << "        {name = " << name << "; className = MWGenericRecord; }" << (i + 1 < count ? ",\n" : "\n");
        std::ofstream entity(path + "/" + name + ".plist");
        entity << "{\n    name = " << name << ";\n    className = MWGenericRecord;\n    externalName = T" << name << ";\n"
               << "    attributes = (\n"
               << "        {name = id; columnName = ID; externalType = integer; valueClassName = BXNumber; valueType = i; },\n"
               << "        {name = nextID; columnName = NEXT_ID; externalType = integer; valueClassName = BXNumber; "
                  "valueType = i; allowsNull = Y; },\n"
               << "        {name = name; columnName = NAME; externalType = varchar; width = 30; valueClassName = BXString; }\n"
               << "    );\n    primaryKeyAttributes = (id);\n    classProperties = (name, toNext);\n"
               << "    attributesUsedForLocking = (id, name);\n"
               << "    relationships = ({name = toNext; destination = " << entityName((i + 1) % count)
               << "; isToMany = N; joinSemantic = MWInnerJoin; joins = ({sourceAttribute = nextID; destinationAttribute = id; }); });\n"
               << "}\n";
    }
    index << "    );\n}\n";
    return path;
}

// The temporary directory holding the generated models, removed when the program ends.
class Models {
public:
    Models() {
        std::string pattern = (std::filesystem::temp_directory_path() / "model-load-XXXXXX").string();
        if (::mkdtemp(pattern.data())) _directory = pattern;
    }
    ~Models() {
        std::error_code ignored;
        if (!_directory.empty()) std::filesystem::remove_all(_directory, ignored);
    }
    const std::string& pathOf(int count) {
        auto found = _paths.find(count);
        if (found == _paths.end()) found = _paths.emplace(count, writeModel(_directory, count)).first;
        return found->second;
    }

private:
    std::string _directory;
    std::map<int, std::string> _paths;
};

Models& models() {
    static Models m;
    return m;
}

void LoadEntities(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    Ref<BXString> path = BXStr(models().pathOf(count));
    for (auto _ : state) {
        Ref<MWModel> model = MWModel::modelWithContentsOfFile(path);
        model->loadAllModelObjects();
        Ref<BXArray> entities = model->entities();
        if (!entities || entities->count() != static_cast<size_t>(count)) state.SkipWithError("entities missing");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(LoadEntities)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "load-16000-entities-vs-2000-times-8", "LoadEntities/16000",
                                  "LoadEntities/2000", 8);
}
