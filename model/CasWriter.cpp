/*
 * Serialises a TCasModel into a little-endian byte vector: a bare header, then one size-prefixed
 * record for each entry of the model's chunk list, in list order. TModelWriter walks the chunks
 * and builds the bodies of the kinds it knows from the model's nodes, meshes, materials and export
 * history; any other kind is copied from the chunk's own payload. Mesh chunks take meshes from the
 * model's mesh list one after another through a shared cursor, so the chunks must between them
 * name as many meshes as the list holds, in the same order. TWriter owns the growing buffer and
 * all low-level encoding. A broken rule throws ECasWriteError, and then no bytes are returned.
 */
#include "CasWriter.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "CasChunkKinds.h"

namespace quorin {

namespace {

// Append-only byte buffer with little-endian encoders, plus a way to patch a 32-bit value back
// into place once the length it records is known.
class TWriter {
public:
    // The reserve is only a capacity hint; the buffer grows past it as needed.
    explicit TWriter(std::size_t expected) { bytes_.reserve(expected); }

    std::vector<std::uint8_t> Take() { return std::move(bytes_); }
    std::size_t Size() const { return bytes_.size(); }

    template <typename T>
    void Put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        // One-byte values are pushed directly. Wider ones are reinterpreted as unsigned integers
        // of the same width and emitted lowest byte first, so the layout does not depend on the
        // host: 0x01020304 as a uint32 becomes 04 03 02 01.
        if constexpr (sizeof(T) == 1) {
            bytes_.push_back(static_cast<std::uint8_t>(value));
        } else {
            using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>;
            const auto bits = std::bit_cast<Bits>(value);
            for (std::size_t i = 0; i < sizeof(T); ++i)
                bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }

    // Writes a fixed-size array element by element, each in the little-endian form above.
    template <typename T, std::size_t N>
    void Put(const std::array<T, N>& values)
    {
        for (const T& value : values)
            Put(value);
    }

    template <typename T>
    void Array(TCasArray<T> values)
    {
        // On little-endian hosts the elements' memory already matches the file layout, so it is
        // copied in one block; elsewhere each element goes through Put to reorder its bytes. An
        // empty span writes nothing, which lets callers write optional arrays unconditionally.
        if constexpr (std::endian::native == std::endian::little) {
            const auto* from = reinterpret_cast<const std::uint8_t*>(values.data());
            bytes_.insert(bytes_.end(), from, from + values.size_bytes());
        } else {
            for (const T& value : values)
                Put(value);
        }
    }

    // UTF-8 text as the file's Latin-1, without its NUL.
    void Latin1(std::string_view text, std::string_view what)
    {
        // ASCII passes through unchanged. A two-byte sequence led by 0xC2 or 0xC3 encodes U+0080
        // to U+00FF and folds into one byte: for "é", C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            if (c < 0x80) {
                bytes_.push_back(c);
            } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                       (static_cast<std::uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
                bytes_.push_back(static_cast<std::uint8_t>(((c & 0x03) << 6) | (text[++i] & 0x3F)));
            } else {
                // Any other byte, including a lead byte left alone at the end of the text, makes
                // the whole model unwritable.
                throw ECasWriteError("Cannot write " + std::string(what) + " \"" + std::string(text) +
                                     "\": a model's texts hold Latin-1 letters only");
            }
        }
    }

    // The 4-byte prefix counts the text and its closing NUL but not the prefix itself, so "abc"
    // becomes 04 00 00 00 61 62 63 00. The length is known only after Latin-1 folding, hence the
    // placeholder and the later patch.
    void LengthText(std::string_view text, std::string_view what)
    {
        const std::size_t at = Size();
        Put<std::uint32_t>(0);
        Latin1(text, what);
        bytes_.push_back(0);
        PutAt(at, static_cast<std::uint32_t>(Size() - at - 4));
    }

    void NulText(std::string_view text, std::string_view what)
    {
        // The closing NUL is the only end mark here, so an inner NUL would cut the text short.
        if (text.find('\0') != std::string_view::npos)
            throw ECasWriteError("Cannot write " + std::string(what) + ": it holds a NUL byte");
        Latin1(text, what);
        bytes_.push_back(0);
    }

    // Overwrites four bytes already written; at must point at a placeholder reserved earlier.
    void PutAt(std::size_t at, std::uint32_t value)
    {
        for (std::size_t i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

void Require(bool holds, const std::string& what)
{
    if (!holds)
        throw ECasWriteError("Cannot write the model: " + what);
}

// Checks that an array holds exactly the number of values the mesh's counts imply, and names the
// mesh in the error.
template <typename T>
void RequireSize(TCasArray<T> values, std::uint64_t count, std::string_view mesh, std::string_view what)
{
    Require(values.size() == count, "mesh \"" + std::string(mesh) + "\" has " + std::to_string(values.size()) + " " +
                                        std::string(what) + " where its counts call for " + std::to_string(count));
}

// Write advances nextMesh_ without resetting it and moves the buffer out, so an instance serves
// one call, as WriteCasModel uses it.
class TModelWriter {
public:
    explicit TModelWriter(const TCasModel& model) : model_(model), out_(ExpectedSize(model)) {}

    std::vector<std::uint8_t> Write()
    {
        WriteHeader();
        for (const auto& chunk : model_.Chunks)
            WriteChunk(chunk);
        // Every mesh must have been taken by some mesh chunk; otherwise the leftover meshes would
        // be dropped without notice.
        Require(nextMesh_ == model_.Meshes.size(),
                std::to_string(model_.Meshes.size() - nextMesh_) + " of its meshes belong to no chunk");
        return out_.Take();
    }

private:
    // A rough estimate used only to reserve the buffer; an underestimate costs reallocations, not
    // correctness.
    static std::size_t ExpectedSize(const TCasModel& model)
    {
        std::size_t size = CasHeaderSize + 64 + model.ExportHistory.size() +
                           (model.KeyTimes.size() + model.KeyData.size()) * 4 + model.Nodes.size() * 96 +
                           model.Materials.size() * 128;
        for (const auto& mesh : model.Meshes)
            size += 128 + mesh.VertexCount * 48 + mesh.TriangleCount * 6;
        for (const auto& chunk : model.Chunks)
            size += 16 + chunk.Payload.size();
        return size;
    }

    // The header is written bare, with no size prefix or kind, before the first chunk.
    void WriteHeader()
    {
        const auto& header = model_.Header;
        out_.Put(header.Version);
        out_.Put(header.Fixed);
        out_.Put(header.AnimationSeconds);
        out_.Put(header.Fixed2);
        out_.Put(header.FirstColour);
        out_.Put(header.Integers);
        out_.Put(header.SecondColour);
    }

    // Each chunk is a 4-byte size, its kind and a body. The size is patched in afterwards and,
    // unlike the LengthText prefix, also counts its own field and the kind.
    void WriteChunk(const TCasChunk& chunk)
    {
        const std::size_t at = out_.Size();
        out_.Put<std::uint32_t>(0);
        out_.Put(chunk.Kind);
        // The three mesh kinds share one layout; a kind not listed here is written back from its
        // stored payload unchanged.
        switch (chunk.Kind) {
        case KindNodes:
            WriteNodes();
            break;
        case static_cast<std::uint32_t>(TCasMeshKind::Rigid):
        case static_cast<std::uint32_t>(TCasMeshKind::OneBone):
        case static_cast<std::uint32_t>(TCasMeshKind::TwoBone):
            WriteMeshes(chunk);
            break;
        case KindMaterials:
            WriteMaterials();
            break;
        case KindExportHistory:
            out_.LengthText(model_.ExportHistory, "the export history");
            break;
        default:
            out_.Array(chunk.Payload);
            break;
        }
        const std::size_t size = out_.Size() - at;
        // The size field is 32 bits wide, so a larger chunk cannot be described.
        Require(size <= std::numeric_limits<std::uint32_t>::max(), "a chunk is larger than 4 GiB");
        out_.PutAt(at, static_cast<std::uint32_t>(size));
    }

    void WriteNodes()
    {
        const auto& nodes = model_.Nodes;
        // The count written below and the parent loop both assume that a first node exists.
        Require(!nodes.empty(), "it has no nodes");
        out_.Put(static_cast<std::uint32_t>(nodes.size()));
        out_.Put(model_.NodeReserved);
        // The first node is the root and gets no parent entry, so n nodes write n - 1 parent
        // indices.
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            Require(nodes[i].Parent < nodes.size(), "node \"" + std::string(nodes[i].Name) + "\" has no parent");
            out_.Put(nodes[i].Parent);
        }
        out_.Put(static_cast<std::uint32_t>(model_.KeyTimes.size()));
        out_.Array(model_.KeyTimes);
        std::uint64_t keyFloats = 0;
        for (const auto& node : nodes) {
            // A node's key counts cannot exceed the shared key-time list.
            Require(node.RotationKeys <= model_.KeyTimes.size() && node.PositionKeys <= model_.KeyTimes.size(),
                    "node \"" + std::string(node.Name) + "\" has more keys than the animation");
            out_.LengthText(node.Name, "a node name");
            out_.Put(node.RotationKeys);
            out_.Put(node.PositionKeys);
            out_.Put(node.RotationOffset);
            out_.Put(node.PositionOffset);
            out_.Put(node.Reserved);
            out_.LengthText(node.Properties, "a node's properties");
            // Each rotation key takes four floats and each position key three, so a node with 2
            // rotation keys and 1 position key accounts for 11 values in KeyData.
            keyFloats += std::uint64_t{node.RotationKeys} * 4 + std::uint64_t{node.PositionKeys} * 3;
        }
        // KeyData is written as one block after all node records, so its length must equal the
        // total the nodes claim.
        Require(keyFloats == model_.KeyData.size(), "its animation holds " + std::to_string(model_.KeyData.size()) +
                                                        " key values where its nodes call for " + std::to_string(keyFloats));
        out_.Array(model_.KeyData);
        // The pivots follow the key data as a separate table, in node order.
        for (const auto& node : nodes) {
            out_.Put(node.Pivot.X);
            out_.Put(node.Pivot.Y);
            out_.Put(node.Pivot.Z);
        }
    }

    void WriteMeshes(const TCasChunk& chunk)
    {
        // Compared against the remainder so that the cursor never runs past the end of the mesh
        // list.
        Require(chunk.MeshCount <= model_.Meshes.size() - nextMesh_,
                "a mesh chunk calls for more meshes than the model has");
        out_.Put(chunk.MeshCount);
        for (std::uint32_t i = 0; i < chunk.MeshCount; ++i) {
            const auto& mesh = model_.Meshes[nextMesh_++];
            Require(static_cast<std::uint32_t>(mesh.Kind) == chunk.Kind,
                    "mesh \"" + std::string(mesh.Name) + "\" lies in a chunk of another kind");
            WriteMesh(mesh);
        }
        // Only rigid mesh chunks carry the extra short before the trailer count.
        if (chunk.Kind == static_cast<std::uint32_t>(TCasMeshKind::Rigid))
            out_.Put(chunk.TrailerShort);
        out_.Put(chunk.TrailerCount);
    }

    void CheckMesh(const TCasMesh& mesh) const
    {
        const std::uint64_t vertices = mesh.VertexCount;
        const std::string name(mesh.Name);
        // The counts are written as 16-bit values, so larger ones are rejected before the casts in
        // WriteMesh.
        Require(vertices <= 0xFFFF && mesh.TriangleCount <= 0xFFFF,
                "mesh \"" + name + "\" has more than 65535 vertices or triangles");
        const bool oneBone = mesh.Kind == TCasMeshKind::OneBone;
        const bool twoBone = mesh.Kind == TCasMeshKind::TwoBone;
        // Each array's length is fixed by the counts and the mesh kind, and arrays that do not
        // apply must be empty. A one-bone mesh of 10 vertices and 4 triangles needs 30 positions,
        // 30 normals, 12 indices and 10 bones, with no weights or first or second bones.
        RequireSize(mesh.Positions, vertices * 3, name, "position values");
        RequireSize(mesh.Normals, vertices * 3, name, "normal values");
        RequireSize(mesh.Indices, std::uint64_t{mesh.TriangleCount} * 3, name, "vertex indices");
        RequireSize(mesh.Bones, oneBone ? vertices : 0, name, "vertex bones");
        RequireSize(mesh.Weights, twoBone ? vertices : 0, name, "weights");
        RequireSize(mesh.FirstBones, twoBone ? vertices : 0, name, "first bones");
        RequireSize(mesh.SecondBones, twoBone ? vertices : 0, name, "second bones");
        RequireSize(mesh.UVs, mesh.HasUV ? vertices * 2 : 0, name, "UV values");
        RequireSize(mesh.Colours, mesh.HasColour ? vertices : 0, name, "colours");
    }

    void WriteMesh(const TCasMesh& mesh)
    {
        CheckMesh(mesh);
        out_.LengthText(mesh.Name, "a mesh name");
        out_.LengthText(mesh.Properties, "a mesh's properties");
        // Rigid meshes carry these fields of their own; skinned meshes carry their per-vertex bone
        // data in the arrays below instead.
        if (mesh.Kind == TCasMeshKind::Rigid) {
            out_.Put(mesh.RigidFixed);
            out_.Put(mesh.RigidFlag);
            out_.Put(mesh.Bone);
        }
        out_.Put(mesh.Placement);
        out_.Put(static_cast<std::uint16_t>(mesh.VertexCount));
        out_.Put(static_cast<std::uint16_t>(mesh.TriangleCount));
        out_.Put<std::uint8_t>(mesh.HasUV ? 1 : 0);
        out_.Put<std::uint8_t>(mesh.HasColour ? 1 : 0);
        // The arrays follow in one fixed order for every kind. CheckMesh has already made the ones
        // that do not apply empty, so they add no bytes.
        out_.Array(mesh.Bones);
        out_.Array(mesh.Positions);
        out_.Array(mesh.Weights);
        out_.Array(mesh.FirstBones);
        out_.Array(mesh.SecondBones);
        out_.Array(mesh.Normals);
        out_.Array(mesh.Indices);
        out_.Put(mesh.Material);
        out_.Array(mesh.UVs);
        out_.Array(mesh.Colours);
        out_.Put(mesh.Trailer);
    }

    void WriteMaterials()
    {
        out_.Put(static_cast<std::uint32_t>(model_.Materials.size()));
        for (const auto& material : model_.Materials) {
            // The two texts are present only when Named is non-zero, and then as NUL-ended text
            // without a length prefix.
            out_.Put(material.Named);
            if (material.Named != 0) {
                out_.NulText(material.Name, "a material name");
                out_.NulText(material.Texture, "a material's texture path");
            }
            out_.Put(material.Diffuse);
            out_.Put(material.Specular);
            out_.Put(material.Tail);
        }
    }

    const TCasModel& model_;
    TWriter out_;
    std::size_t nextMesh_ = 0;
};

} // namespace

std::vector<std::uint8_t> WriteCasModel(const TCasModel& model)
{
    return TModelWriter(model).Write();
}

} // namespace quorin
