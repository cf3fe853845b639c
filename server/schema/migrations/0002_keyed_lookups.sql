-- A supplier's invoices in a company, in posting order, straight from one index (the filter's
-- invoice search): the index on company and supplier alone lost to the key's order.
DROP INDEX IX_NFENTRADA_EMPRESA_FORN;
CREATE INDEX IX_NFENTRADA_EMPRESA_FORN_LANCTO ON NFENTRADA (CDEMPRESA, CDFORNECED, NRLANCTONF);
-- Statistics for the planner: the keyed lookups are planned from the real size of each
-- company's tables, not from the defaults of an empty database.
ANALYZE;
