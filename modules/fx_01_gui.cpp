// The face of fx_01: three bands of the equalisers' band face.
#include "modules/eq/korEqBandFace.h"
#include "modules/face/korFacePanel.h"

namespace {
using Bands = korEqFace::Bands<3>;
constexpr korFace::Face kFace{.module = "fx_01",
                              .panel = "IDS_FX_01_GUI",
                              .background = "fx_01_background.jpg",
                              .reflectOnEnable = true,
                              .rows = Bands::rows,
                              .enables = Bands::enables};
}  // namespace

KOR_FACE_REGISTER(kFace)
