; At 0x0200: NOP (2 cycles), then BRA to itself (3): the runner stops at
; 0x0201 after 5 cycles and 2 instructions.
        .setcpu "65C02"
        nop
:       bra     :-
