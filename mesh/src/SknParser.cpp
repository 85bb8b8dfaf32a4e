#include "SknParser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "SknScanner.h"

namespace kelo {

namespace mesh_detail {
namespace {

// The least bytes one record can take: each number needs a character of its own and
// something (white space or a sign) that keeps it apart from the number before it.
constexpr int64_t kFaceBytes = 6;
constexpr int64_t kTexCoordBytes = 4;
constexpr int64_t kPositionBytes = 12;
// The most of a bad token a message quotes.
constexpr size_t kQuotedBytes = 32;

// Room made ahead for `count` records: enough for ordinary meshes, little for a count that
// the file may not back.
size_t Reservation(int32_t count) {
    return static_cast<size_t>(std::min(count, int32_t{1} << 16));
}

class SknParser {
public:
    SknParser(std::string_view bytes, SknReport& report, std::string& whyFailed)
        : m_scan(bytes), m_report(report), m_whyFailed(whyFailed) {}

    std::unique_ptr<CSkinMesh> Parse() {
        int32_t ignored = 0;
        if (!Word("first word") || !Word("second word") || !Int(ignored, "leading integer") ||
            !Word("word before the face count")) {
            return nullptr;
        }
        int32_t faceCount = 0;
        if (!Count(faceCount, "face count", kFaceBytes)) {
            return nullptr;
        }
        if (faceCount > CSkinMesh::kMaxFaces) {
            return Fail("the face count " + std::to_string(faceCount) + " is too large");
        }
        m_report.faces = faceCount;
        // A count is a claim of the file, and a file that is mostly hole or garbage must not
        // cost memory for it: the face array of a large count is mapped, and its pages cost
        // nothing until a face read from the file is written to them. The other records are
        // kept as they are read and sized only once they all are.
        auto mesh = std::make_unique<CSkinMesh>();
        mesh->AllocFaces(faceCount);
        CMeshFace* const faces = mesh->MutableFaces();

        // Indices cannot be checked against the vertex count yet: it comes later.
        int32_t highest = -1;
        int highestFace = 0;
        for (int k = 0; k < faceCount; ++k) {
            int32_t i[3];
            for (int32_t& index : i) {
                if (!RecordInt(index, "face records", k)) {
                    return nullptr;
                }
                if (index < 0) {
                    return Fail("face " + std::to_string(k) + " has the negative index " +
                                std::to_string(index));
                }
                if (index > highest) {
                    highest = index;
                    highestFace = k;
                }
            }
            faces[k] = CMeshFace(i[0], i[1], i[2]);
        }
        for (int w = 0; w < 6; ++w) {
            if (!Word("words after the face records")) {
                return nullptr;
            }
        }
        int32_t vertexCount = 0;
        if (!Count(vertexCount, "texture-coordinate count", kTexCoordBytes)) {
            return nullptr;
        }
        m_report.vertices = vertexCount;
        if (highest >= vertexCount) {
            return Fail("face " + std::to_string(highestFace) + " has the index " +
                        std::to_string(highest) + " outside 0 to " +
                        std::to_string(int64_t{vertexCount} - 1));
        }
        std::vector<std::array<float, 2>> texCoords;
        texCoords.reserve(Reservation(vertexCount));
        for (int k = 0; k < vertexCount; ++k) {
            std::array<float, 2>& t = texCoords.emplace_back();
            if (!RecordFloat(t[0], "texture-coordinate records", k) ||
                !RecordFloat(t[1], "texture-coordinate records", k)) {
                return nullptr;
            }
        }
        // Every vertex now stands for text that was read, so the mesh's records can be sized;
        // the positions go straight into them.
        mesh->AllocVertices(vertexCount);
        MeshVertex* const vertices = mesh->MutableVertices();
        for (int k = 0; k < vertexCount; ++k) {
            vertices[k].tu = texCoords[static_cast<size_t>(k)][0];
            vertices[k].tv = texCoords[static_cast<size_t>(k)][1];
        }
        texCoords = {};
        int32_t positionCount = 0;
        if (!Word("word before the position count") ||
            !Count(positionCount, "position count", kPositionBytes)) {
            return nullptr;
        }
        m_report.positions = positionCount;
        for (int k = 0; k < positionCount; ++k) {
            // Records beyond the vertex count are read and dropped.
            MeshVertex dropped{};
            MeshVertex& v = k < vertexCount ? vertices[k] : dropped;
            for (float* f : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz}) {
                if (!RecordFloat(*f, "position records", k)) {
                    return nullptr;
                }
            }
        }
        mesh->ExpandFaces();
        return mesh;
    }

private:
    std::nullptr_t Fail(std::string why) {
        m_whyFailed = std::move(why);
        return nullptr;
    }

    bool Failed(Scan result, const std::string& field, const char* kind) {
        if (result == Scan::End) {
            Fail("the file ends early in the " + field);
        } else {
            std::string token(m_scan.TokenHere(kQuotedBytes));
            // Bytes a message box cannot show (NUL ends it early) are shown as '?'.
            for (char& c : token) {
                if (c < ' ' || c > '~') {
                    c = '?';
                }
            }
            Fail("the " + field + " does not read as " + kind + ": \"" + token + "\"");
        }
        return false;
    }

    bool Word(const char* field) {
        const Scan result = m_scan.Word();
        return result == Scan::Ok || Failed(result, field, "a word");
    }

    bool Int(int32_t& out, const char* field) {
        const Scan result = m_scan.Int(out);
        return result == Scan::Ok || Failed(result, field, "an integer");
    }

    bool Count(int32_t& out, const char* field, int64_t recordBytes) {
        if (!Int(out, field)) {
            return false;
        }
        if (out < 0) {
            Fail("the " + std::string(field) + " is negative: " + std::to_string(out));
            return false;
        }
        if (out * recordBytes > static_cast<int64_t>(m_scan.Remaining())) {
            Fail("the " + std::string(field) + " " + std::to_string(out) +
                 " is more than the rest of the file can hold");
            return false;
        }
        return true;
    }

    bool RecordInt(int32_t& out, const char* field, int record) {
        const Scan result = m_scan.Int(out);
        return result == Scan::Ok || Failed(result, RecordName(field, record), "an integer");
    }

    bool RecordFloat(float& out, const char* field, int record) {
        const Scan result = m_scan.Float(out);
        return result == Scan::Ok || Failed(result, RecordName(field, record), "a number");
    }

    static std::string RecordName(const char* field, int record) {
        return std::string(field) + " (record " + std::to_string(record) + ")";
    }

    SknScanner m_scan;
    SknReport& m_report;
    std::string& m_whyFailed;
};

}  // namespace

std::unique_ptr<CSkinMesh> ParseSkn(std::string_view bytes, SknReport& report,
                                    std::string& whyFailed) {
    return SknParser(bytes, report, whyFailed).Parse();
}

}  // namespace mesh_detail

}  // namespace kelo
