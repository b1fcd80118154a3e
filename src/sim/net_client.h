// The headless robot client: the game's network code, reset and step driver with the local
// rider ridden by the auto pilot, paced to the wall clock by the server.
#pragma once

// 1 when the arguments ask for a server connection ("--connect").
int net_client_wanted(int argc, char **argv);
// rutmoor-sim --connect HOST[:PORT] [--password P] [--send-file NAME] [--chat TEXT]
// [--races N] [--max-seconds N] [game options]. Exit status: 0 the races are over, 1 the
// time limit stopped it, 2 bad arguments, 3 no game data, 4 refused or disconnected.
int net_client_main(int argc, char **argv);
