// The face of eq8: eight bands of the equalisers' band face.
#include "modules/eq/korEqBandFace.h"
#include "modules/face/korFacePanel.h"

namespace {
using Bands = korEqFace::Bands<8>;
constexpr korFace::Face kFace{.module = "eq8",
                              .panel = "IDS_EQ8_GUI",
                              .background = "eq8_background.jpg",
                              .reflectOnEnable = true,
                              .rows = Bands::rows,
                              .enables = Bands::enables};
}  // namespace

KOR_FACE_REGISTER(kFace)
