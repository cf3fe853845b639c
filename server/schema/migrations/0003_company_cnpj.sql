-- The company's CNPJ (14 digits, no punctuation), printed in the heading of its reports.
-- Empty for a company registered before it; the reports then say it is not informed.
ALTER TABLE EMPRESA ADD COLUMN NRCNPJEMPRESA VARCHAR(14);
