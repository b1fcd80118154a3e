// Engine sound descriptions and sound tables of the five engine classes, and the points
// series over the shipped tracks.
#pragma once

void sounds_write_all();
// The synthesised sound table and sample files of every engine class.
void sound_tables_write_all();
// The data name of an engine class's sound table ("@sounds/125.soundtable"), null for none.
const char *sound_table_name(const char *engine_class);
void series_write_all();
