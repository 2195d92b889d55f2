-- The persons view is gone: the detail query cannot run.
DROP VIEW Empinfoall
GO
