#pragma once

namespace keepora {

// Makes every day view a list for screen readers, one list item per event
// (its time and caption, selected as in the view). Installed once.
void InstallDayViewAccessibility();

} // namespace keepora
