#pragma once
// The check of every event action of a configuration against what its
// device has, before it is saved or written: an action type the device
// does not know, a target beyond the device's objects, and a relay action
// on an output that does not follow its set-points. Each finding is a box
// of the prompt; where the user asks to go to the place, the navigator
// selects the section and focuses the action's cell.

#include <string>

#include "base/Prompt.h"
#include "configurator/core/Mainformtree.h"
#include "model/Regjobs.h"
#include "platform/StringTable.h"

class TRegConfig;

namespace Configurator {

inline const rtl::StringTable EventActionCheckTexts({
    {44, "Ошибка. Требуется задать конфигурацию каналов для сбора данных"},
    {45, "Ошибка. Требуется не менее одного канала для отображения"},
    {1832, "%0:s: для правильной работы уставки №%1:u (%2:s), действие №%3:u\n"
           "необходимо установить в канале %4:s параметр \"Управление\" равным \"%5:s\".\n"
           "Перейти к настройке канала %4:s?"},
    {1833, "%0:s: для правильной работы действия №%3:u\n"
           "необходимо установить в канале %4:s параметр \"Управление\" равным \"%5:s\".\n"
           "Перейти к настройке канала %4:s?"},
    {1834, "%0:s: уставка №%1:u (%2:s), действие №%3:u: выбрано недопустимое значение\r\n"
           "Перейти к настройке уставки?"},
    {1837, "Канал "},
    {1838, "Расписание №"},
});

// Where a finding sends the user.
class TEventActionNavigator {
public:
    virtual ~TEventActionNavigator() = default;
    // Selects the section's node and focuses the action's cell.
    virtual void GoToAction(TSectionKind section, unsigned object, unsigned group, unsigned action) = 0;
    // Selects the discrete outputs and focuses that output.
    virtual void GoToOutput(unsigned output) = 0;
};

enum TEventActionResult : int {
    earOk = 0,            // go on
    earStop = 1,          // the user cancelled
    earInvalidType = 2,   // reported; go to the action's cell
    earOutOfRange = 3,    // the user asked to go to the action's cell
    earWentToOutput = 4,  // the navigator has shown the output
};

// One action slot as the walk sees it.
struct TEventActionSlot {
    TRegJob Job = 0;
    unsigned Action = 0;      // from 0
    std::string SetpointText;
    unsigned Group = 0;       // set-point or event, from 0
    std::string ObjectName;
    int WarningId = 1832;     // the text of the output-control warning
    int PrefixId = 1837;      // the text the object name follows
};

// One slot: a TEventActionResult.
int CheckEventAction(const TRegConfig& config, const TEventActionSlot& slot, TPrompt& prompt,
                     TEventActionNavigator& navigator);

// Every slot of the configuration in the order of the sections; false when
// a finding stopped the walk, after the navigator was sent to its place.
bool CheckAllEventActions(const TRegConfig& config, TPrompt& prompt, TEventActionNavigator& navigator);

}  // namespace Configurator
