/*
 * Filters triggers by type and switches before passing the clip on.
 */
#include "services/sound/sound_play_ui.h"

#include "services/sound/ec_sound_manager.h"

void SoundPlayUI::Trigger(int type) {
    if (type != triggerType || !isNeed || !IsSoundOn()) return;
    ECSoundManager::GetInstance()->PlaySound(clip, volume);
}
