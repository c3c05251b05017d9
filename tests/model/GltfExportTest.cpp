/*
 * Checks the glTF writer and the Base64 codec by reading back what they produce. Each export test
 * reads a CAS model built from the small recipe, writes it with WriteGltf and parses the result
 * through TGltf, which splits a binary container into its JSON and its one buffer. The checks
 * compare accessors, skin, nodes, images and materials with the model's own values and its rest
 * pose. The text container is checked against the binary one, so the two must carry the same JSON
 * apart from the buffer's URI.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "model/Base64.h"
#include "model/CasModel.h"
#include "model/Gltf.h"
#include "model/RestPose.h"
#include "tests/support/CasBuilder.h"
#include "tests/support/CasValues.h"
#include "tests/support/TestSupport.h"

namespace quorin {
namespace {

using test::Values;
using json = nlohmann::json;
using test::BuildCas;
using test::Bytes;
using test::SmallCasRecipe;

// Copies the four bytes at offset at with memcpy, so offsets need no alignment; the caller must
// keep at + 4 within bytes.
std::uint32_t Little32(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A glTF as a test reads it: the JSON and the one buffer.
struct TGltf {
    json Root;
    Bytes Buffer;

    // Follows the GLB layout: a 12-byte header of magic, version and total length, then the JSON
    // chunk's length and type words, so the JSON starts at byte 20. The binary chunk's own 8-byte
    // header starts at bin, which puts its type at bin + 4 and its data at bin + 8; everything
    // from there to the file's end, padding included, becomes Buffer.
    static TGltf FromBinary(const Bytes& glb)
    {
        EXPECT_EQ(Little32(glb, 0), 0x46546C67u);
        EXPECT_EQ(Little32(glb, 8), glb.size());
        const std::uint32_t jsonSize = Little32(glb, 12);
        TGltf out;
        out.Root = json::parse(glb.begin() + 20, glb.begin() + 20 + jsonSize);
        const std::size_t bin = 20 + jsonSize;
        out.Buffer.assign(glb.begin() + static_cast<std::ptrdiff_t>(bin + 8), glb.end());
        // The second chunk's type word must be the one GLB gives the binary chunk.
        EXPECT_EQ(Little32(glb, bin + 4), 0x004E4942u);
        return out;
    }

    // Reads the whole buffer view the accessor names rather than count elements from the
    // accessor's own offset, so it relies on each accessor starting at its view's start and
    // filling it; a 48-byte view read as float gives 12 values.
    template <typename T>
    std::vector<T> Values(std::size_t accessor) const
    {
        const auto& a = Root["accessors"][accessor];
        const auto& view = Root["bufferViews"][a["bufferView"].get<std::size_t>()];
        const std::size_t offset = view["byteOffset"].get<std::size_t>();
        const std::size_t length = view["byteLength"].get<std::size_t>();
        std::vector<T> values(length / sizeof(T));
        std::memcpy(values.data(), Buffer.data() + offset, length);
        return values;
    }

    const json& Primitive(std::size_t mesh) const { return Root["meshes"][mesh]["primitives"][0]; }
};

TEST(GltfExportTest, AccessorsHoldTheMeshesInTheRestPose)
{
    const TCasModel model = ReadCasModel(BuildCas(SmallCasRecipe()).Bytes, "small.cas");
    const TGltf gltf = TGltf::FromBinary(WriteGltf(model, {}, TGltfContainer::Binary));
    const TCasRestPose pose = CasRestPose(model);

    ASSERT_EQ(gltf.Root["meshes"].size(), model.Meshes.size());
    for (std::size_t m = 0; m < model.Meshes.size(); ++m) {
        const TCasMesh& mesh = model.Meshes[m];
        SCOPED_TRACE(std::string(mesh.Name));
        const json& primitive = gltf.Primitive(m);
        // Mode 4 is glTF's triangle list.
        EXPECT_EQ(primitive["mode"], 4);
        const auto position = primitive["attributes"]["POSITION"].get<std::size_t>();
        const json& accessor = gltf.Root["accessors"][position];
        EXPECT_EQ(accessor["count"], mesh.VertexCount);
        // Rigid meshes hang under their bone's node: their own positions.
        // Skinned ones stand where the rest pose puts them.
        const std::vector<float> want = mesh.Kind == TCasMeshKind::Rigid ? Values(mesh.Positions) : pose.MeshPositions[m];
        EXPECT_EQ(gltf.Values<float>(position), want);
        for (int c = 0; c < 3; ++c) {
            // Starting from vertex 0's component c, the loop finds that axis's bounds over every
            // vertex; a mesh needs at least one vertex here.
            float low = want[c], high = want[c];
            for (std::size_t v = 0; v < mesh.VertexCount; ++v) {
                low = std::min(low, want[3 * v + c]);
                high = std::max(high, want[3 * v + c]);
            }
            EXPECT_EQ(accessor["min"][c].get<float>(), low);
            EXPECT_EQ(accessor["max"][c].get<float>(), high);
        }
        EXPECT_EQ(gltf.Values<float>(primitive["attributes"]["NORMAL"]), Values(mesh.Normals));
        EXPECT_EQ(gltf.Values<float>(primitive["attributes"]["TEXCOORD_0"]), Values(mesh.UVs));
        const auto indices = primitive["indices"].get<std::size_t>();
        EXPECT_EQ(gltf.Root["accessors"][indices]["count"], 3 * mesh.TriangleCount);
        EXPECT_EQ(gltf.Values<std::uint16_t>(indices), Values(mesh.Indices));
        // A primitive without a material key counts as CasNoMaterial, so meshes without a material
        // must leave the key out.
        EXPECT_EQ(primitive.value("material", CasNoMaterial), mesh.Material);
    }
}

// Every node is a joint, in order; one-bone vertices hang fully on their
// bone, two-bone ones split between their two by the weight; rigid meshes
// are their bone's children.
TEST(GltfExportTest, TheSkinMatchesTheModelsBones)
{
    const TCasModel model = ReadCasModel(BuildCas(SmallCasRecipe()).Bytes, "small.cas");
    const TGltf gltf = TGltf::FromBinary(WriteGltf(model, {}, TGltfContainer::Binary));
    const json& nodes = gltf.Root["nodes"];

    ASSERT_EQ(gltf.Root["skins"].size(), 1u);
    // All three nodes are joints in node order, so a joint index equals the model's bone index.
    EXPECT_EQ(gltf.Root["skins"][0]["joints"], (json{0, 1, 2}));
    const std::vector<float> inverse = gltf.Values<float>(gltf.Root["skins"][0]["inverseBindMatrices"]);
    // 48 floats are three column-major 4x4 matrices, one per joint; floats 28 to 30 are the
    // translation of joint 1's matrix (16 + 12), the opposite of node 1's translation (0, 1, 0)
    // checked below, and floats 44 to 46 are joint 2's.
    ASSERT_EQ(inverse.size(), 48u);
    EXPECT_EQ(std::vector<float>(inverse.begin() + 28, inverse.begin() + 31), (std::vector<float>{0, -1, 0}));
    EXPECT_EQ(std::vector<float>(inverse.begin() + 44, inverse.begin() + 47), (std::vector<float>{-0.5f, -1.25f, 1}));
    for (std::size_t i = 0; i < model.Nodes.size(); ++i)
        EXPECT_EQ(nodes[i]["name"], model.Nodes[i].Name);
    EXPECT_EQ(nodes[1]["translation"], (json{0.0, 1.0, 0.0}));
    EXPECT_EQ(nodes[1]["children"], (json{2}));

    std::vector<std::uint8_t> oneBone, twoBone;
    std::vector<float> oneWeights, twoWeights;
    for (std::size_t m = 0; m < model.Meshes.size(); ++m) {
        const json& attributes = gltf.Primitive(m)["attributes"];
        const auto& mesh = model.Meshes[m];
        if (mesh.Kind == TCasMeshKind::Rigid) {
            EXPECT_FALSE(attributes.contains("JOINTS_0"));
            // A rigid mesh carries no joint attributes; it is placed by its node being the single
            // child of its bone's node.
            const json& children = nodes[mesh.Bone]["children"];
            ASSERT_EQ(children.size(), 1u);
            EXPECT_EQ(nodes[children[0].get<std::size_t>()]["mesh"], m);
            continue;
        }
        // A later mesh of the same kind would replace an earlier one's values.
        auto& joints = mesh.Kind == TCasMeshKind::OneBone ? oneBone : twoBone;
        auto& weights = mesh.Kind == TCasMeshKind::OneBone ? oneWeights : twoWeights;
        joints = gltf.Values<std::uint8_t>(attributes["JOINTS_0"]);
        weights = gltf.Values<float>(attributes["WEIGHTS_0"]);
    }
    // Joints are VEC4 per vertex padded with zeros: four one-bone vertices with weight 1 in the
    // first slot, then three two-bone vertices, the second split 0.25 and 0.75 and the third
    // putting its whole weight on bone 1 in the second slot.
    EXPECT_EQ(oneBone, (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(oneWeights, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(twoBone, (std::vector<std::uint8_t>{1, 2, 0, 0, 1, 2, 0, 0, 2, 1, 0, 0}));
    EXPECT_EQ(twoWeights, (std::vector<float>{1, 0, 0, 0, 0.25f, 0.75f, 0, 0, 0, 1, 0, 0}));
}

// The picture goes into the buffer as it is, shown by the material that names
// the model's texture; a .gltf carries the same buffer as a data URI.
TEST(GltfExportTest, EmbedsThePictureAndTheBufferOfATextFile)
{
    const TCasModel model = ReadCasModel(BuildCas(SmallCasRecipe()).Bytes, "small.cas");
    // The writer copies these seven bytes unchanged, so exactly seven bytes are compared at the
    // image's view offset.
    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    const TGltf binary = TGltf::FromBinary(WriteGltf(model, png, TGltfContainer::Binary));
    ASSERT_EQ(binary.Root["images"].size(), 1u);
    EXPECT_EQ(binary.Root["images"][0]["mimeType"], "image/png");
    const json& view = binary.Root["bufferViews"][binary.Root["images"][0]["bufferView"].get<std::size_t>()];
    EXPECT_EQ(Bytes(binary.Buffer.begin() + view["byteOffset"].get<std::ptrdiff_t>(),
                    binary.Buffer.begin() + view["byteOffset"].get<std::ptrdiff_t>() + 7),
              png);
    EXPECT_EQ(binary.Root["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
    EXPECT_FALSE(binary.Root["materials"][1]["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_EQ(binary.Root["materials"][0]["name"], "skin");

    const Bytes text = WriteGltf(model, png, TGltfContainer::Text);
    json root = json::parse(text.begin(), text.end());
    const std::string uri = root["buffers"][0]["uri"];
    const std::string prefix = "data:application/octet-stream;base64,";
    ASSERT_EQ(uri.substr(0, prefix.size()), prefix);
    const auto buffer = DecodeBase64(std::string_view(uri).substr(prefix.size()));
    ASSERT_TRUE(buffer.has_value());
    EXPECT_EQ(buffer->size(), root["buffers"][0]["byteLength"].get<std::size_t>());
    // std::equal walks only the decoded length, so padding after the binary chunk's buffer does
    // not matter.
    EXPECT_TRUE(std::equal(buffer->begin(), buffer->end(), binary.Buffer.begin()));
    // With the URI gone the two JSON trees must be equal, so the containers differ in nothing
    // else.
    root["buffers"][0].erase("uri");
    EXPECT_EQ(root, binary.Root);
}

// Clearing mesh 1's triangles must make the writer throw EGltfError naming the mesh; returning
// instead fails the test.
TEST(GltfExportTest, RefusesWhatGltfCannotHold)
{
    auto recipe = SmallCasRecipe();
    recipe.Meshes[1].Triangles.clear();
    const TCasModel model = ReadCasModel(BuildCas(recipe).Bytes, "small.cas");
    try {
        WriteGltf(model, {}, TGltfContainer::Binary);
        ADD_FAILURE() << "written";
    } catch (const EGltfError& e) {
        EXPECT_EQ(e.Message(), "Cannot write mesh \"body\" as glTF: it has no triangles");
    }
}

TEST(Base64Test, EncodesAndDecodesEveryLengthAndRefusesOtherText)
{
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"}, {{0xFF, 0xFE, 0xFD, 0}, "//79AA=="}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(EncodeBase64(bytes), text);
        EXPECT_EQ(DecodeBase64(text), bytes);
    }
    // Refused in turn: a length not a multiple of four, three padding signs, non-zero bits left in
    // the last letter before padding, a letter outside the alphabet, and padding in the middle.
    for (const char* bad : {"Zg=", "Z===", "Zh==", "Zm9*", "Zm=v"})
        EXPECT_FALSE(DecodeBase64(bad).has_value()) << bad;
}

} // namespace
} // namespace quorin
