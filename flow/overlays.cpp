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
  using engine::FieldKind;
  using engine::FieldValue;
  registry.add<ResetConfirm>("ResetConfirm")
      .doc("Asks before the progress reset: Open shows yes/no, only Yes calls Reset.ResetPlayerPrefs")
      .needs("Reset")
      .custom(
          "yes", FieldKind::Object,
          [](ResetConfirm& c, const FieldValue& v) {
            c.yesObject_ = v.object;
            c.yes = engine::componentOf<engine::Button>(v.object);
          },
          "Button that confirms the reset (bind it to ResetConfirm.Yes)", true)
      .custom(
          "no", FieldKind::Object,
          [](ResetConfirm& c, const FieldValue& v) {
            c.noObject_ = v.object;
            c.no = engine::componentOf<engine::Button>(v.object);
          },
          "Button that cancels (bind it to ResetConfirm.No)", true)
      .custom(
          "panel", FieldKind::Object,
          [](ResetConfirm& c, const FieldValue& v) {
            c.panelObject_ = v.object;
            c.panel = engine::componentOf<engine::Image>(v.object);
          },
          "Optional Image behind the question and the buttons")
      .custom(
          "prompt", FieldKind::Object,
          [](ResetConfirm& c, const FieldValue& v) {
            c.promptObject_ = v.object;
            c.prompt = engine::componentOf<engine::Text>(v.object);
          },
          "Optional Text with the question")
      .check([](ResetConfirm& c, std::vector<std::string>& problems) {
        if (!c.yes) c.yes = engine::componentOf<engine::Button>(c.yesObject_);
        if (!c.no) c.no = engine::componentOf<engine::Button>(c.noObject_);
        if (!c.prompt) c.prompt = engine::componentOf<engine::Text>(c.promptObject_);
        if (!c.panel) c.panel = engine::componentOf<engine::Image>(c.panelObject_);
        if (c.panelObject_ && !c.panel) problems.push_back("panel: object \"" + c.panelObject_->name() + "\" has no Image");
        if (c.yesObject_ && !c.yes) problems.push_back("yes: object \"" + c.yesObject_->name() + "\" has no Button");
        if (c.noObject_ && !c.no) problems.push_back("no: object \"" + c.noObject_->name() + "\" has no Button");
        if (c.promptObject_ && !c.prompt)
          problems.push_back("prompt: object \"" + c.promptObject_->name() + "\" has no Text");
      })
      .method<&ResetConfirm::Open>("Open")
      .method<&ResetConfirm::Yes>("Yes")
      .method<&ResetConfirm::No>("No");

  registry.add<PauseOverlay>("PauseOverlay")
      .doc("Shows \"Paused\" on this object's Text while the time scale is 0")
      .needs("Text");
}
