#include "flow/overlays.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "engine/audio/audio.h"
#include "engine/content/resource_kind.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "flow/menus.h"
#include "flow/scene_catalogue.h"

// Closes without checking open_ first, so widgets left visible in the scene stay hidden until Open
// is called.
void ResetConfirm::start() {
  reset_ = gameObject().getComponent<Reset>();
  assert(reset_ && yes && no && "ResetConfirm needs a Reset on its object and its yes and no buttons set");
  show(false);
}

// yes and no are used unchecked because start asserts them; the other three widgets are optional
// and may be null.
void ResetConfirm::show(bool open) {
  open_ = open;
  yes->visible = no->visible = open;
  if (!open) yes->focused = no->focused = false;  // a dialog opens with the focus on its way back
  if (prompt) prompt->visible = open;
  if (panel) panel->visible = open;
  if (backdrop) backdrop->visible = open;
}

void ResetConfirm::Open() { show(true); }

// The open_ check makes a call while closed do nothing, so a second Yes after the dialog has
// closed cannot reset again.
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

// Tests for exactly 0, so slow motion at a scale of 0.5 does not count as paused. The text is
// rewritten only when the state flips, not every frame.
void PauseOverlay::update() {
  const bool paused = engine::Time::timeScale() == 0;
  if (paused != shown_) show(paused);
}

void PauseMenu::start() {
  assert(pauseButton && backdrop && "PauseMenu needs the pause button and its backdrop set");
  // Must be saved before show, which replaces the sprite at once if the scene is entered frozen;
  // saved afterwards, the play icon would be taken for the button's normal picture.
  pauseSprite_ = pauseButton->sprite;
  show(engine::Time::timeScale() == 0);
}

void PauseMenu::show(bool paused) {
  open_ = paused;
  backdrop->visible = paused;
  if (panel) panel->visible = paused;
  for (engine::Button* b : {resume, restart, menu, sound})
    if (b) b->visible = paused, b->focused = false;  // the panel opens with the focus on Resume
  // The play icon needs both a pause and a sprite set; with playSprite empty the button keeps its
  // own picture in both states.
  pauseButton->sprite = paused && !playSprite.empty() ? playSprite : pauseSprite_;
}

void PauseMenu::update() {
  const bool paused = engine::Time::timeScale() == 0;
  if (paused != open_) show(paused);
}

// Reloads by the active scene's name, so the method needs no level number.
void PauseMenu::Restart() {
  engine::Time::setTimeScale(1);
  engine::SceneManager::loadScene(engine::SceneManager::activeSceneName());
}

void PauseMenu::Menu() {
  engine::Time::setTimeScale(1);
  engine::SceneManager::loadScene("Menu");
}

namespace {
bool storedSoundOn() { return engine::SettingsStore::device().getInt(kSoundOnKey, 1) != 0; }
}  // namespace

void SoundToggle::applyStored() { engine::Audio::setMuted(!storedSoundOn()); }

void SoundToggle::start() {
  button_ = gameObject().getComponent<engine::Button>();
  assert(button_ && "SoundToggle needs a Button on its own object");
  show(storedSoundOn());
}

// Brings the flag, the audio and the label to one state but does not store it; that is left to
// Toggle, so update can call this for a change that is already stored.
void SoundToggle::show(bool on) {
  on_ = on;
  engine::Audio::setMuted(!on);
  button_->label = on ? onLabel : offLabel;
}

void SoundToggle::update() {
  if (engine::SettingsStore::revision() == seen_) return;
  seen_ = engine::SettingsStore::revision();
  if (storedSoundOn() != on_) show(!on_);
}

void SoundToggle::Toggle() {
  show(!on_);
  engine::SettingsStore::device().setInt(kSoundOnKey, on_ ? 1 : 0);
}

void LockedHint::start() {
  text_ = gameObject().getComponent<engine::Text>();
  assert(text_ && manager && "LockedHint needs a Text on its own object and its LevelManager set");
  text_->text.clear();
}

std::string LockedHint::hintFor(int level, std::int32_t progress) {
  // The progress is the level to finish next (absent reads 1): levels open one at a time.
  const int next = std::max(progress, 1);
  if (level <= next) return "";
  if (level == next + 1) return "Finish level " + std::to_string(next) + " first";
  return "Locked: finish level " + std::to_string(next) + " next";
}

void LockedHint::update() {
  for (std::size_t k = 0; k < manager->buttons.size(); ++k)
    if (manager->buttons[k]->refusedAt() > since_) {
      since_ = manager->buttons[k]->refusedAt();
      // Element k is level k + 1; the progress as it is now (a reset may have lowered it).
      text_->text = hintFor(static_cast<int>(k) + 1, engine::SettingsStore::current().getInt(kProgressKey, 1));
    }
  if (!text_->text.empty() && engine::Time::time() - since_ >= kSeconds) text_->text.clear();
}

void FinishedMarks::start() {
  const auto* manager = gameObject().getComponent<LevelManager>();
  assert(manager && "FinishedMarks needs a LevelManager on its object");
  for (const engine::Button* b : manager->buttons) plain_.push_back(b->sprite);
  // Absent reads 1, as the menu reads it: nothing is finished on a first start.
  mark(engine::SettingsStore::current().getInt(kProgressKey, 1));
}

void FinishedMarks::update() {
  if (engine::SettingsStore::revision() == seen_) return;
  seen_ = engine::SettingsStore::revision();
  const std::int32_t progress = engine::SettingsStore::current().getInt(kProgressKey, 1);
  if (progress != shown_) mark(progress);
}

// Sets every button both ways, so lower progress restores the plain sprites. Example: progress 3
// marks indices 0 and 1 (3 > 1, 3 > 2) but not index 2 (3 > 3 fails), so levels 1 and 2 show as
// finished.
void FinishedMarks::mark(std::int32_t progress) {
  shown_ = progress;
  const auto& buttons = gameObject().getComponent<LevelManager>()->buttons;
  for (std::size_t k = 0; k < buttons.size() && k < plain_.size(); ++k) {
    // Level k + 1 is finished once the progress is beyond it.
    const bool finished = progress > static_cast<std::int32_t>(k) + 1;
    buttons[k]->sprite = finished && !sprite.empty() ? sprite : plain_[k];
  }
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
      .reference("backdrop", &ResetConfirm::backdrop, "Image",
                 "Optional Image over the screen behind the dialog (a dark veil), shown with it")
      .method<&ResetConfirm::Open>("Open")
      .method<&ResetConfirm::Yes>("Yes")
      .method<&ResetConfirm::No>("No");

  registry.add<PauseOverlay>("PauseOverlay")
      .doc("Shows \"Paused\" on this object's Text while the time scale is 0")
      .needs("Text");

  registry.add<PauseMenu>("PauseMenu")
      .doc(
          "The pause panel: shown while the time scale is 0 (backdrop, panel, buttons); the pause button shows a "
          "play icon meanwhile. Restart reloads the level, Menu loads the menu, both with time running again")
      .reference("pauseButton", &PauseMenu::pauseButton, "Button", "The pause button (PauseScript.pauseGame)", true)
      .resource("playSprite", &PauseMenu::playSprite, engine::ResourceKind::Sprite,
                "Sprite of the pause button while paused (a play icon)")
      .reference("backdrop", &PauseMenu::backdrop, "Image",
                 "Modal Image over the level while paused, on the panel's layer", true)
      .reference("panel", &PauseMenu::panel, "Image", "Optional Image behind the panel's buttons")
      .reference("resume", &PauseMenu::resume, "Button", "Resume button (bound to PauseScript.pauseGame)")
      .reference("restart", &PauseMenu::restart, "Button", "Restart button (bound to PauseMenu.Restart)")
      .reference("menu", &PauseMenu::menu, "Button", "Menu button (bound to PauseMenu.Menu)")
      .reference("sound", &PauseMenu::sound, "Button", "The sound switch (a SoundToggle)")
      .method<&PauseMenu::Restart>("Restart")
      .method<&PauseMenu::Menu>("Menu");

  registry.add<SoundToggle>("SoundToggle")
      .doc(
          "Sound on/off switch: Toggle mutes or unmutes every sound and stores it in the settings (\"soundOn\"); "
          "the Button on this object shows the state")
      .needs("Button")
      .field("onLabel", &SoundToggle::onLabel, "Label of the button while the sound is on")
      .field("offLabel", &SoundToggle::offLabel, "Label of the button while the sound is off")
      .method<&SoundToggle::Toggle>("Toggle");

  registry.add<LockedHint>("LockedHint")
      .doc("Answers a press on a locked level with the level to finish next on this object's Text for a moment")
      .needs("Text")
      .reference("manager", &LockedHint::manager, "LevelManager", "The menu's LevelManager, whose buttons it watches",
                 true);

  registry.add<FinishedMarks>("FinishedMarks")
      .doc("Draws the buttons of the finished levels (the stored progress is beyond them) with their own sprite")
      .needs("LevelManager")
      .resource("sprite", &FinishedMarks::sprite, engine::ResourceKind::Sprite,
                "Sprite of a finished level's button, e.g. the button with a tick");
}
