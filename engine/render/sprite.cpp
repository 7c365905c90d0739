/*
 * Keeps sprites and cameras on live lists while they are attached.
 */
#include "engine/render/sprite.h"

#include "engine/base/live_list.h"
#include "engine/render/camera.h"

namespace engine {
namespace {
unsigned g_seq = 0;
}

void SpriteRenderer::onAttach() {
  // Attaching again renumbers the sprite, so it then draws after its ties.
  drawSeq = ++g_seq;
  liveAdd(this);
}
void SpriteRenderer::onDetach() { liveRemove(this); }
void Camera::onAttach() { liveAdd(this); }
void Camera::onDetach() { liveRemove(this); }

}  // namespace engine
