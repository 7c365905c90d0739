#include "flow/overlays.h"

#include <cassert>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/ui/widgets.h"
#include "flow/menus.h"

void ResetConfirm::start() {
  reset_ = gameObject().getComponent<Reset>();
  assert(reset_ && yes && no && "ResetConfirm needs a Reset on its object and its yes and no buttons set");
  show(false);
}

void ResetConfirm::show(bool open) {
  open_ = open;
  yes->visible = no->visible = open;
  if (prompt) prompt->visible = open;
  if (panel) panel->visible = open;
}

void ResetConfirm::Open() { show(true); }

void ResetConfirm::Yes() {
  if (!open_) return;
  reset_->ResetPlayerPrefs();
  show(false);
}

void ResetConfirm::No() { show(false); }

void PauseOverlay::start() {
  text_ = gameObject().getComponent<engine::Text>();
  assert(text_ && "PauseOverlay needs a Text on its own object");
  show(engine::Time::timeScale() == 0);  // a scene entered frozen shows it from its first frame
}

void PauseOverlay::show(bool paused) {
  shown_ = paused;
  text_->text = paused ? kPausedText : "";  // short enough to stay in the string's own buffer
}

void PauseOverlay::update() {
  const bool paused = engine::Time::timeScale() == 0;
  if (paused != shown_) show(paused);
}

void registerOverlays(engine::Registry& registry) {
  registry.add<ResetConfirm>("ResetConfirm")
      .doc("Asks before the progress reset: Open shows yes/no, only Yes calls Reset.ResetPlayerPrefs")
      .needs("Reset")
      .reference("yes", &ResetConfirm::yes, "Button", "Button that confirms the reset (bind it to ResetConfirm.Yes)",
                 true)
      .reference("no", &ResetConfirm::no, "Button", "Button that cancels (bind it to ResetConfirm.No)", true)
      .reference("panel", &ResetConfirm::panel, "Image", "Optional Image behind the question and the buttons")
      .reference("prompt", &ResetConfirm::prompt, "Text", "Optional Text with the question")
      .method<&ResetConfirm::Open>("Open")
      .method<&ResetConfirm::Yes>("Yes")
      .method<&ResetConfirm::No>("No");

  registry.add<PauseOverlay>("PauseOverlay")
      .doc("Shows \"Paused\" on this object's Text while the time scale is 0")
      .needs("Text");
}
