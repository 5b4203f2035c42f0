#pragma once
// The number of online processors, at least 1: the size of the worker pools.
int number_of_processors();
