#include "runways/runway_list.h"

#include <stdexcept>

RunwayRecords RunwayList;

void AppendRunway(RunwayRecords& list, const RunwayRecord& record, std::size_t capacity) {
    if (list.size() >= capacity) {
        throw std::length_error("list<T> too long");
    }
    list.push_back(record);  // leaves the list as it was if the allocation fails
    list.back().flags = 0;
}
