#pragma once
// The kinds of a battle model's chunks, as the reader and the writer name them.

#include <cstdint>

namespace quorin {

enum TCasChunkKind : std::uint32_t {
    KindNodes = 0,
    KindRigidMeshes = 1,
    KindOneBoneMeshes = 2,
    KindTwoBoneMeshes = 3,
    KindMaterials = 5,
    KindExportHistory = 13,
};

} // namespace quorin
