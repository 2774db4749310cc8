#include "model/Configfaults.h"

#include <cstdint>
#include <cstdlib>
#include <map>

#include "base/Regexceptions.h"

namespace {

// The checks of the file reader that concern the file as a whole.
const std::map<std::uint32_t, const char*> FileChecks = {
    {17859, "длина блока конфигурации меньше данных, прочитанных из него: файл повреждён"},
    {18283, "таблица регуляторов записана в файле второй раз"},
    {18416, "в файле есть таблица регуляторов, которых у этого регистратора нет"},
    {18610, "в файле не указан заводской номер регистратора"},
    {18617, "заводской номер в сведениях о регистраторе не совпадает с номером, указанным в файле"},
};

}  // namespace

const char* const DamagedTableText = "файл повреждён: заголовок или контрольная сумма таблицы записей не сходятся";

std::string ConfigFileFault(const std::exception& error) {
    // The record-table check raises without a text of its own.
    if (dynamic_cast<const EMervaneReadError*>(&error)) return DamagedTableText;
    const std::string message = error.what();
    if (message.size() < 3 || message.front() != '{' || message.back() != '}') return message;
    char* end = nullptr;
    const unsigned long code = std::strtoul(message.c_str() + 1, &end, 10);
    if (end != message.c_str() + message.size() - 1) return message;
    const auto found = FileChecks.find(static_cast<std::uint32_t>(code));
    return found == FileChecks.end() ? message : std::string(found->second) + " " + message;
}
