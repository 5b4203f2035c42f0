-- The first statement would apply; the second is not SQL, so neither may stay.
CREATE TABLE PartialTable (x INTEGER);
THIS IS NOT SQL;
