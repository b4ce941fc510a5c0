#pragma once

class RadioGroup;

// The answers' group of a question: the items "A" ... "E" in one column in
// black bold 13 pixels, each radio item level with the memo of its answer
// (the memos lie 25 below the group's top edge, 80 apart, 60 high). Kept
// level when the group's style or font changes.
void layOutAnswerGroup(RadioGroup *group);
