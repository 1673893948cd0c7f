# The program's version record, one source for the engine's constants and the Windows resource.
set(BW_COMPANY_NAME "com.brimwave.sar")
set(BW_PRODUCT_NAME "brimwave_sar_app")
set(BW_PRODUCT_VERSION "1.0.0+1")
set(BW_FILE_VERSION_NUMBERS "1,0,0,1")
