#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

namespace kelo {

HRESULT CSceneManager::UpdateFrame(RenderDevice* device, float seconds) {
    if (device == nullptr) {
        return S_OK;
    }
    m_view.Update(*device, seconds);
    ProcessFileChanges();
    return S_OK;
}

bool CSceneManager::ProcessFileChanges() {
    bool finished = false;
    if (m_reload != nullptr) {
        finished = m_reload->TakeChanges();
    } else {
        // Work done in place still hands its result over here, as from a worker.
        finished = m_inPlace.RunFinished() > 0;
    }
    m_shown.StartPrefetches(m_reload != nullptr);
    return finished;
}

}  // namespace kelo
