// Writes container files with the library for the independent reader's tests (tools/cfdump):
//   cm_dump_fixtures <folder>
// empty.ctr: a new container with nothing in it.
// values.ctr: values of every stored shape (immediate, one and several data segments, an
//   explicit generation, a reference list, enough objects for a table of contents of several
//   buffers); what it holds is listed on standard output as "what: facts" lines.
#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

CMContainer NewFile(CMSession s, const std::string& path) {
    return CMOpenNewContainer(s, const_cast<char*>(path.c_str()), cmtest::kPlainFileType,
                              kCMRecycleSpace, 0, 0, nullptr);
}

void Write(CMValue v, const std::string& bytes, CMSize offset) {
    CMWriteValueData(v, bytes.data(), offset, CMSize(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cm_dump_fixtures <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    CMSession s = cmtest::NewSession();

    CMFinishContainer(NewFile(s, folder + "/empty.ctr"));

    CMContainer c = NewFile(s, folder + "/values.ctr");
    CMProperty p = CMDeclareProperty(c, "Test:Data");
    CMType four = CMDeclareType(c, "Test:Four");
    CMType five = CMDeclareType(c, "Test:Five");
    CMType pieces = CMDeclareType(c, "Test:Pieces");
    CMType refs = CMDeclareType(c, "Test:Refs");

    CMObject a = CMCreateObject(c);
    CMValue v4 = CMNewValue(a, p, four);
    Write(v4, "abcd", 0);
    CMSetValueGeneration(v4, 7);
    CMValue v5 = CMNewValue(a, p, five);
    Write(v5, "abcde", 0);
    // Data written in two places with other data between them: two segments.
    CMValue vp = CMNewValue(a, p, pieces);
    Write(vp, std::string(100, 'x'), 0);
    CMObject filler = CMCreateObject(c);
    CMValue vf = CMNewValue(filler, p, five);
    Write(vf, "fillerdata", 0);
    Write(vp, std::string(50, 'y'), 100);
    std::printf("object a: 0x%X\nobject filler: 0x%X\n", unsigned(CMObjectID(a)),
                unsigned(CMObjectID(filler)));

    CMObject b = CMCreateObject(c);
    CMValue vr = CMNewValue(b, p, refs);
    Write(vr, "refs", 0);
    CMReference k1 = {0, 0, 0, 1}, k2 = {0, 0, 0, 2};
    CMBindReference(vr, a, k1);
    CMBindReference(vr, filler, k2);
    std::printf("object b: 0x%X\n", unsigned(CMObjectID(b)));

    // Enough objects that the table of contents takes several buffers.
    for (int i = 0; i < 120; ++i) {
        CMObject o = CMCreateObject(c);
        CMValue v = CMNewValue(o, p, five);
        Write(v, "n" + std::to_string(1000 + i), 0);
        CMReleaseValue(v);
        CMDropObject(o);
    }
    for (CMValue v : {v4, v5, vp, vf, vr})
        CMReleaseValue(v);
    for (CMObject o : {a, filler, b})
        CMDropObject(o);
    CMFinishContainer(c);
    CMDestroySession(s, 1);
    return cmtest::Errors().numbers.empty() ? 0 : 1;
}
