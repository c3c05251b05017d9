#pragma once
// The values of an array the model reader filled, as a plain vector to
// compare with.

#include <vector>

#include "model/CasModel.h"

namespace quorin::test {

template <typename T>
std::vector<T> Values(const TCasArray<T>& values)
{
    return {values.begin(), values.end()};
}

} // namespace quorin::test
