; zlib, for the compressed banks. Lengths are the library's unsigned longs: they go as
; addresses (zero-extended to 64 bits), and a length it writes back fills 8 bytes.
.lib "zlib1.dll"
compressBound%(sourceLen*)
compress2%(dest*, destLen*, source*, sourceLen*, level%)
uncompress%(dest*, destLen*, source*, sourceLen*)
