; Stand-in firmware for the Forte A machine: just enough of the real
; program's visible behaviour (keys, sensors, LEDs, display text, board and
; search cells in RAM) to drive the Forte A module end to end.
; All state lives in RAM 0x0000-0x0FFF so that RAM + registers is a full
; snapshot. Interface: README.md.

        .setcpu "65C02"
        .macpack longbranch

.ifndef FA_NEVER_ANSWER
FA_NEVER_ANSWER = 0
.endif
.ifndef FA_BOOK
FA_BOOK = 0
.endif
.ifndef FA_WRONG_LEVEL
FA_WRONG_LEVEL = 0
.endif

COLS     = $1E00        ; write: column register, read: key port
DATA     = $1F00        ; write: data register, read: board port
MARKER   = $0229        ; bumped whenever a move is taken
BOARD    = $0300        ; 16-byte rows, rank 8 first (0x88 layout)
PV       = $0725
SCORE_HI = $09AD
SCORE_LO = $09AE
DEPTH    = $09EB
DISPLAY  = $0C20
MAILBOX  = $0E00
MBOX_OK  = $A5

WHITE    = $10
BLACK    = $20

ST_PLAY  = 0
ST_LEVEL = 1
ST_REF   = 2
ST_CHN   = 3
ST_SET   = 4
ST_THINK = 5
ST_SHOW  = 6

; zero page (squares are 0x88 offsets into BOARD unless noted)
ticks    = $00          ; 2 bytes, IRQ count
ev_key   = $02          ; pending key press, $FF none
ev_sq    = $03          ; pending square press, $FF none
led_sq   = $04          ; square shown on the LEDs, $FF none
stm      = $05          ; side to move, WHITE or BLACK
state    = $06
phase    = $07          ; progress through the squares of mv_*
mv_from  = $08
mv_to    = $09
mv_ext1  = $0A          ; rook from / pawn taken en passant, $FF none
mv_ext2  = $0B          ; rook to, $FF none
mv_promo = $0C          ; 1 when the move promotes
mv_kind  = $0D          ; kind promoted to
lvl_sub  = $0E
infinite = $0F
set_col  = $10
set_kind = $11
armed    = $12          ; first key 2 of the set-up pair seen
t0       = $13          ; 2 bytes, ticks when thinking began
rp_from  = $15
rp_to    = $16
rp_kind  = $17
rp_ok    = $18
rp_mbox  = $19          ; reply came from the mailbox
plies    = $1A
tmp      = $1B
tmp2     = $1C
ptr      = $1D          ; 2 bytes
elapsed  = $1F          ; 2 bytes
keyprev  = $21          ; 8 bytes, keys held at the last scan
sqprev   = $29          ; 8 bytes, sensors closed at the last scan
irq_col  = $31
irq_t    = $32
irq_k    = $33

.macro  SHOW text
        ldx #<text
        ldy #>text
        jsr show_text
.endmacro

; ---------------------------------------------------------------------------
        .segment "CONFIG"
cfg_magic:      .byte "FAFW"
cfg_version:    .byte 1
cfg_variant:    .byte (FA_NEVER_ANSWER) | (FA_BOOK << 1) | (FA_WRONG_LEVEL << 2)
cfg_normal:     .word 512       ; ticks of thought at a level other than infini
cfg_book:       .word 64        ; ticks before a book reply
cfg_step:       .byte 64        ; ticks per depth step (power of two)

        .segment "SCRIPT"
; 64 entries of 4 bytes: ply ($FF any), from, to (0-63, a1 = 0), promotion
; (2 n, 3 b, 4 r, 5 q, other q). A from byte of 64 or more ends the table.
script:
        .res 256, $FF

; ---------------------------------------------------------------------------
        .code

reset:  jmp start

; --- thinking load ---------------------------------------------------------
; Counts the pseudo-legal moves of the side to move on BOARD, as a chess
; program's move generator would, and keeps a decimal count of the runs.
; First in the code, so that a translation keeps the whole generator in one
; chunk, as a chess program's inner loops mostly are.

gc_ptr   = $40          ; 2 bytes, BOARD
gc_from  = $42
gc_dir   = $43          ; index into dirs
gc_end   = $44
gc_slide = $45
gc_n     = $46          ; 2 bytes, moves found by the last run
gc_bcd   = $48          ; 2 bytes, runs, in decimal
gc_to    = $4A

gen_count:
        lda #<BOARD
        sta gc_ptr
        lda #>BOARD
        sta gc_ptr + 1
        stz gc_n
        stz gc_n + 1
        ldx #0
@sq:    txa
        and #$88
        bne @next
        lda BOARD, x
        beq @next
        and #$30
        cmp stm
        bne @next
        stx gc_from
        lda BOARD, x
        and #$07
        tay
        beq @pawn
        jsr gen_piece
        bra @restore
@pawn:  jsr gen_pawn
@restore:
        ldx gc_from
@next:  inx
        cpx #$78
        bne @sq
        sed
        clc
        lda gc_bcd
        adc #1
        sta gc_bcd
        lda gc_bcd + 1
        adc #0
        sta gc_bcd + 1
        cld
        rts

; Y = kind 1-5: the steps along each of its directions.
gen_piece:
        lda kind_dir, y
        sta gc_dir
        clc
        adc kind_ndir, y
        sta gc_end
        lda kind_slide, y
        sta gc_slide
@dir:   lda gc_from
        sta gc_to
@step:  ldx gc_dir
        lda gc_to
        clc
        adc dirs, x
        sta gc_to
        bit #$88
        bne @done
        tay
        lda (gc_ptr), y
        beq @empty
        and #$30
        cmp stm
        beq @done
        jsr count_one           ; a capture ends the ray
        bra @done
@empty: jsr count_one
        lda gc_slide
        bne @step
@done:  inc gc_dir
        lda gc_dir
        cmp gc_end
        bne @dir
        rts

; One step ahead when empty, the two captures when an enemy stands there.
gen_pawn:
        ldx #$F0                ; white moves towards rank 8 (row 0)
        lda stm
        cmp #WHITE
        beq :+
        ldx #$10
:       txa
        clc
        adc gc_from
        sta gc_to
        bit #$88
        bne @caps
        tay
        lda (gc_ptr), y
        bne @caps
        jsr count_one
@caps:  lda gc_to
        dec a
        jsr pawn_take
        lda gc_to
        inc a
        ; fall through

pawn_take:
        bit #$88
        bne @no
        tay
        lda (gc_ptr), y
        beq @no
        and #$30
        cmp stm
        beq @no
        jsr count_one
@no:    rts

count_one:
        inc gc_n
        bne :+
        inc gc_n + 1
:       rts

start:  sei
        cld
        ldx #$FF
        txs
        lda #0
        tax
@clr:
.repeat 16, P
        sta P * $100, x
.endrepeat
        inx
        bne @clr
        stz DATA
        lda #$FF
        sta ev_key
        sta ev_sq
        sta led_sq
        lda #WHITE
        sta stm
        sta set_col
        jsr init_board
        SHOW t_hello
        cli
        ; fall through

main:   lda ev_key
        bmi @nokey
        ldx #$FF
        stx ev_key
        jsr on_key
@nokey: lda ev_sq
        bmi @nosq
        ldx #$FF
        stx ev_sq
        jsr on_square
@nosq:  lda state
        cmp #ST_THINK
        bne main
        jsr think_step
        bra main

; --- keys ------------------------------------------------------------------

on_key: sta tmp
        lda state
        asl
        tax
        jmp (key_tab, x)

key_tab:
        .word key_play, key_level, key_ref, key_chn, key_set, key_think, done

key_play:
        lda phase
        cmp #4
        bne :+
        jmp promo_key
:       lda tmp
        cmp #2
        beq @two
        stz armed
        cmp #0
        beq @level
        cmp #1
        beq @ref
        cmp #14
        bne done
        lda phase
        bne done
        jmp think_start
@level: lda #ST_LEVEL
        sta state
        stz lvl_sub
        SHOW t_level
        rts
@ref:   jsr entry_reset
        lda #ST_REF
        sta state
        SHOW t_refon
        rts
@two:   lda armed
        bne @set
        inc armed
        SHOW t_pos
        rts
@set:   stz armed
        jsr entry_reset
        lda #ST_SET
        sta state
        lda #WHITE
        sta set_col
        stz set_kind
        SHOW t_set
done:   rts

key_level:
        lda tmp
        cmp #13
        beq @anal
        cmp #7
        beq @seven
        cmp #14
        bne done
        stz state               ; ST_PLAY
        SHOW t_blank
        rts
@anal:  lda #13
        sta lvl_sub
        SHOW t_anal
        rts
@seven: lda lvl_sub
        cmp #13
        beq @inf
        stz infinite
        SHOW t_lev7
        rts
@inf:   lda #1
        sta infinite
        SHOW t_infini
        rts

key_ref:
        lda phase
        cmp #4
        bne :+
        jmp promo_key
:       lda tmp
        cmp #1
        beq @off
        cmp #4
        bne done
        lda phase
        bne done
        lda #ST_CHN
        sta state
        SHOW t_chn
        rts
@off:   jsr entry_reset
        stz state               ; ST_PLAY
        SHOW t_refoff
        rts

key_chn:
        lda tmp
        cmp #12
        beq @black
        cmp #10
        beq @white
        cmp #4
        bne done
        bra back_to_ref
@black: lda #BLACK
        bra :+
@white: lda #WHITE
:       sta stm
back_to_ref:
        lda #ST_REF
        sta state
        SHOW t_refon
        rts

key_set:
        lda tmp
        cmp #6
        beq @clear
        cmp #4
        beq @colour
        cmp #14
        beq @end
        tax
        lda kind_of_key, x
        jmi done
        sta set_kind
        rts
@clear: ldx #127
:       stz BOARD, x
        dex
        bpl :-
        rts
@colour:
        lda set_col
        eor #(WHITE ^ BLACK)
        sta set_col
        rts
@end:   stz state               ; ST_PLAY
        lda #WHITE
        sta stm
        stz plies
        SHOW t_blank
        rts

key_think:
.if FA_NEVER_ANSWER = 0
        lda tmp
        cmp #14
        jne done
        jmp answer
.else
        rts
.endif

; Promotion piece key of an entered move: 7 n, 5 b, 9 r, 3 q.
promo_key:
        ldx tmp
        lda promo_of_key, x
        jmi done
        sta mv_kind
        jmp entry_done

; --- squares ---------------------------------------------------------------

on_square:
        sta tmp
        lda state
        beq entry_square        ; ST_PLAY
        cmp #ST_REF
        beq entry_square
        cmp #ST_SET
        beq set_square
        cmp #ST_SHOW
        jne done
        jmp show_square

set_square:
        ldx tmp
        lda set_col
        ora set_kind
        sta BOARD, x
        rts

; Operator's move, in playing or referee mode: from, to, then the squares
; the LEDs ask for, then the promotion key.
entry_square:
        stz armed
        lda phase
        beq @from
        cmp #1
        beq @to
        cmp #2
        beq @ext1
        cmp #3
        jne done
        lda tmp
        cmp mv_ext2
        jne done
        bra entry_more
@ext1:  lda tmp
        cmp mv_ext1
        jne done
        lda mv_ext2
        bmi entry_more
        sta led_sq
        lda #3
        sta phase
        rts
@from:  ldx tmp
        lda BOARD, x
        and #$F0
        cmp stm
        jne done
        stx mv_from
        lda #1
        sta phase
        rts
@to:    ldx tmp
        cpx mv_from
        beq entry_reset
        lda BOARD, x
        and #$F0
        cmp stm
        bne :+
        stx mv_from             ; another piece of the side: start again from it
        rts
:       stx mv_to
        jsr classify
        lda mv_ext1
        bmi entry_more
        sta led_sq
        lda #2
        sta phase
        rts
entry_more:
        lda mv_promo
        beq entry_done
        lda #4
        sta phase
        lda #$FF
        sta led_sq
        SHOW t_pro
        rts

entry_done:
        jsr entry_reset
        jsr apply_move
        inc MARKER
        lda state
        bne @ref
        jmp think_start
@ref:   SHOW t_refon
        rts

entry_reset:
        stz phase
        lda #$FF
        sta led_sq
        rts

; The machine's own move, carried out by the operator square by square as
; the LEDs show them.
show_square:
        lda tmp
        cmp led_sq
        bne done2
        lda phase
        bne @next
        inc phase               ; from pressed: show the to square
        lda mv_to
        sta led_sq
        lda mv_promo
        beq done2
        ldx mv_kind
        lda kind_letter, x
        sta DISPLAY
        rts
@next:  cmp #1
        bne @third
        lda mv_ext1
        bmi @finish
        sta led_sq
        inc phase
        rts
@third: cmp #2
        bne @finish
        lda mv_ext2
        bmi @finish
        sta led_sq
        inc phase
        rts
@finish:
        jsr entry_reset
        jsr apply_move
        inc MARKER
        stz state               ; ST_PLAY
done2:  rts

; --- moves -----------------------------------------------------------------

; mv_from, mv_to -> mv_ext1, mv_ext2, mv_promo (board before the move).
classify:
        lda #$FF
        sta mv_ext1
        sta mv_ext2
        stz mv_promo
        ldx mv_from
        lda BOARD, x
        beq done2
        and #$0F
        cmp #1
        beq @king
        cmp #0
        bne done2
        lda mv_to
        and #$70
        beq @promo
        cmp #$70
        bne @ep
@promo: lda #1
        sta mv_promo
@ep:    lda mv_to
        eor mv_from
        and #$07
        beq done2               ; straight ahead
        ldx mv_to
        lda BOARD, x
        bne done2               ; ordinary capture
        lda mv_from
        and #$70
        sta tmp2
        lda mv_to
        and #$07
        ora tmp2
        sta mv_ext1
        rts
@king:  lda mv_to
        sec
        sbc mv_from
        cmp #2
        beq @short
        cmp #$FE
        bne done2
        lda mv_from
        sec
        sbc #4
        sta mv_ext1
        lda mv_from
        dec a
        sta mv_ext2
        rts
@short: lda mv_from
        clc
        adc #3
        sta mv_ext1
        dec a
        dec a
        sta mv_ext2
        rts

apply_move:
        ldx mv_from
        lda BOARD, x
        sta tmp2
        stz BOARD, x
        lda mv_promo
        beq :+
        lda tmp2
        and #$F0
        ora mv_kind
        sta tmp2
:       ldx mv_to
        lda tmp2
        sta BOARD, x
        ldx mv_ext1
        bmi @side
        ldy mv_ext2
        bmi @taken
        lda BOARD, x
        sta BOARD, y
@taken: stz BOARD, x
@side:  lda stm
        eor #(WHITE ^ BLACK)
        sta stm
        inc plies
        rts

init_board:
        ldx #127
:       lda start_board, x
        sta BOARD, x
        dex
        bpl :-
        rts

; --- thinking --------------------------------------------------------------

think_start:
        lda #ST_THINK
        sta state
        sei
        lda ticks
        sta t0
        lda ticks + 1
        sta t0 + 1
        cli
        jsr pick_reply
        SHOW t_blank
.if FA_BOOK = 0
        stz DEPTH
        lda #1
        sta SCORE_HI
        sta SCORE_LO
        ldx #19
:       stz PV, x
        dex
        bpl :-
.endif
        rts

think_step:
        jsr gen_count           ; the computing load of a search
        jsr all_forms
        sei
        lda ticks
        sec
        sbc t0
        sta elapsed
        lda ticks + 1
        sbc t0 + 1
        sta elapsed + 1
        cli
.if FA_BOOK
        ldx #<cfg_book
        jmp answer_after
.else
        ; depth = 1 + elapsed / step, at most 40
        lda elapsed
        sta tmp
        lda elapsed + 1
        sta tmp2
        lda cfg_step
@div:   lsr a
        beq @divd
        lsr tmp2
        ror tmp
        bra @div
@divd:  lda tmp2
        bne @cap
        lda tmp
        cmp #40
        bcc :+
@cap:   lda #39
:       inc a
        sta DEPTH
        asl a
        asl a
        ldx #$80
        stx SCORE_HI
        sta SCORE_LO
        lda rp_ok
        beq :+
        lda rp_from
        sta PV
        lda rp_to
        sta PV + 1
:
 .if FA_NEVER_ANSWER = 0
        lda infinite
        bne done3
        ldx #<cfg_normal
        jmp answer_after
 .else
        rts
 .endif
.endif

; Answers once elapsed >= the config word at cfg page offset X.
answer_after:
        lda elapsed
        cmp cfg_magic, x
        lda elapsed + 1
        sbc cfg_magic + 1, x
        bcc done3
        ; fall through

answer: jsr pick_reply
        lda rp_ok
        beq done3               ; nothing to play: go on thinking
        lda rp_mbox
        beq :+
        stz MAILBOX
:       lda rp_from
        sta mv_from
        sta led_sq
        lda rp_to
        sta mv_to
        jsr classify
        lda rp_kind
        sta mv_kind
        stz phase
        lda #ST_SHOW
        sta state
        ; move text in characters 2-5 for White, 6-9 for Black
        SHOW t_blank
        ldx #2
        lda stm
        cmp #WHITE
        beq :+
        ldx #6
:       lda mv_from
        jsr put_square
        lda mv_to
        ; fall through
put_square:
        pha
        and #7
        clc
        adc #'a'
        sta DISPLAY, x
        inx
        pla
        lsr a
        lsr a
        lsr a
        lsr a
        sta tmp2
        lda #'8'
        sec
        sbc tmp2
        sta DISPLAY, x
        inx
done3:  rts

; Reply: the mailbox when valid, else the first applicable script entry,
; else a simple move of our own. -> rp_from, rp_to, rp_kind, rp_ok, rp_mbox
pick_reply:
        stz rp_ok
        stz rp_mbox
        lda MAILBOX
        cmp #MBOX_OK
        bne @table
        lda MAILBOX + 1
        ldy MAILBOX + 2
        ldx MAILBOX + 3
        inc rp_mbox
        jmp take
@table: ldy #0
@entry: lda script + 1, y
        cmp #64
        bcs fallback
        lda script, y
        cmp #$FF
        beq :+
        cmp plies
        bne @next
:       ldx script + 1, y
        lda off_of_sq, x
        tax
        lda BOARD, x
        and #$F0
        cmp stm
        bne @next
        lda script + 2, y
        cmp #64
        bcs @next
        tax
        lda off_of_sq, x
        tax
        lda BOARD, x
        and #$F0
        cmp stm
        beq @next
        lda script + 1, y
        ldx script + 3, y
        pha
        lda script + 2, y
        tay
        pla
        bra take
@next:  iny
        iny
        iny
        iny
        bne @entry
        ; fall through

; First pawn push, knight move or king step of the side, in board order
; (rank 8 first). Not checked for legality.
fallback:
        ldx #0
@sq:    txa
        and #$88
        bne @skip
        lda BOARD, x
        beq @skip
        and #$F0
        cmp stm
        bne @skip
        stx rp_from
        lda BOARD, x
        and #$0F
        beq @pawn
        ldy #0
        cmp #2
        beq @jumps
        ldy #8
        cmp #1
        beq @jumps
@skip:  inx
        bpl @sq
        rts                     ; rp_ok stays 0
@pawn:  lda #$F0
        ldy stm
        cpy #WHITE
        beq :+
        lda #$10
:       clc
        adc rp_from
        tay
        and #$88
        bne @skip
        lda BOARD, y
        bne @skip
        sty rp_to
        bra @found
@jumps: tya
        clc
        adc #8
        sta tmp2
@try:   lda rp_from
        clc
        adc deltas, y
        sta tmp
        and #$88
        bne @tnext
        ldx tmp
        lda BOARD, x
        ldx rp_from
        and #$F0
        cmp stm
        beq @tnext
        lda tmp
        sta rp_to
@found: lda #5
        sta rp_kind
        inc rp_ok
        rts
@tnext: iny
        cpy tmp2
        bne @try
        bra @skip

; A = from, Y = to (0-63), X = promotion code -> rp_*.
take:   and #63
        phx
        tax
        lda off_of_sq, x
        sta rp_from
        tya
        and #63
        tax
        lda off_of_sq, x
        sta rp_to
        pla
        and #7
        tax
        lda kind_of_promo, x
        sta rp_kind
        inc rp_ok
        rts

show_text:
        stx ptr
        sty ptr + 1
        ldy #9
:       lda (ptr), y
        sta DISPLAY, y
        dey
        bpl :-
        rts

; --- every instruction form ------------------------------------------------
; Runs each instruction form once on scratch cells, so that a translation of
; this image is checked on all of them. Registers and flags are not kept;
; the I and D flags are restored.

SCR      = $0A00        ; scratch page
ZS       = $50          ; scratch zero page $50-$5F

all_forms:
        php
        lda #$5A
        sta ZS
        sta ZS + 2
        lda #<(SCR + $10)
        sta ZS + 6
        lda #>(SCR + $10)
        sta ZS + 7
        lda #$FF
        sta ZS + 8              ; pointer $0FFF...: (zp),Y into the I/O page
        lda #$0F
        sta ZS + 9
        ldx #2
        ldy #4
        ; loads
        lda #$81
        lda ZS
        lda ZS, x
        lda SCR
        lda SCR, x
        lda SCR, y
        lda (ZS + 4, x)
        lda (ZS + 6), y
        lda (ZS + 6)
        ldx #2
        ldx ZS
        ldx ZS, y
        ldx SCR
        ldx SCR, y
        ldy #4
        ldy ZS
        ldy ZS, x
        ldy SCR
        ldy SCR, x
        ldx #2
        ldy #4
        ; stores
        sta ZS + 1
        sta ZS + 1, x
        sta SCR + 1
        sta SCR + 1, x
        sta SCR + 1, y
        sta (ZS + 4, x)
        sta (ZS + 6), y
        sta (ZS + 6)
        stx ZS + 1
        stx ZS + 1, y
        stx SCR + 1
        sty ZS + 1
        sty ZS + 1, x
        sty SCR + 1
        stz ZS + 3
        stz ZS + 3, x
        stz SCR + 3
        stz SCR + 3, x
        ; the eight ALU operations, every mode
.macro ALU op
        op #$3C
        op ZS
        op ZS, x
        op SCR
        op SCR, x
        op SCR, y
        op (ZS + 4, x)
        op (ZS + 6), y
        op (ZS + 6)
.endmacro
        ALU ora
        ALU and
        ALU eor
        ALU adc
        ALU cmp
        ALU sbc
        sed
        ALU adc
        ALU sbc
        cld
        ldy #$F8                ; page crossings
        lda SCR + $F0, y
        adc SCR + $F0, x
        lda (ZS + 6), y
        ldy #1                  ; (zp),Y at 0x1000: the I/O page
        lda (ZS + 8), y
        sta (ZS + 8), y
        ldx #$20
        lda $0FF0, x            ; a window across RAM and the I/O page
        sta $0FF0, x
        ldx #2
        ldy #4
        cpx #1
        cpx ZS
        cpx SCR
        cpy #1
        cpy ZS
        cpy SCR
        bit #$80
        bit ZS
        bit ZS, x
        bit SCR
        bit SCR, x
        ; read-modify-write
.macro RMW op
        op ZS + 1
        op ZS + 1, x
        op SCR + 1
        op SCR + 1, x
.endmacro
        RMW asl
        RMW lsr
        RMW rol
        RMW ror
        RMW inc
        RMW dec
        asl a
        lsr a
        rol a
        ror a
        inc a
        dec a
        tsb ZS + 1
        tsb SCR + 1
        trb ZS + 1
        trb SCR + 1
        rmb0 ZS + 1
        rmb5 ZS + 1
        smb2 ZS + 1
        smb7 ZS + 1
        bbr0 ZS + 1, :+
:       bbs0 ZS + 1, :+
:       bbr7 ZS + 1, :+
:       bbs7 ZS + 1, :+
:       ; registers and flags
        inx
        iny
        dex
        dey
        tax
        tay
        txa
        tya
        tsx
        txs
        clc
        sec
        clv
        sed
        cld
        sei
        cli
        nop
        ; stack
        pha
        phx
        phy
        php
        plp
        ply
        plx
        pla
        ; branches, taken or not
        bpl :+
:       bmi :+
:       bvc :+
:       bvs :+
:       bcc :+
:       bcs :+
:       bne :+
:       beq :+
:       bra :+
:       ; constant I/O: key and board ports, ignored registers
        lda COLS
        lda DATA
        sta $1C00
        stz $1D00
        lda cfg_step            ; a constant ROM read
        ; jumps
        jsr af_sub
        jmp :+
:       jmp (af_vec)
af_a:   ldx #2
        jmp (af_tab, x)
af_b:   lda #>af_c              ; RTI to af_c
        pha
        lda #<af_c
        pha
        php
        rti
af_c:   plp
        rts

af_sub: rts

; --- interrupts ------------------------------------------------------------

; 256 Hz: scan the eight key pairs and board ranks, latch new presses,
; drive the square and side LEDs.
irq:    pha
        phx
        phy
        stz DATA                ; column writes must not latch LEDs
        lda #1
        sta irq_col
        ldx #0
@col:   lda irq_col
        sta COLS
        lda COLS
        eor #$FF
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        sta irq_t
        lda keyprev, x
        eor #$FF
        and irq_t
        beq @nokey
        ldy ev_key
        bpl @nokey              ; one press pending already
        and #1
        eor #1
        sta irq_k
        txa
        asl a
        ora irq_k
        sta ev_key
@nokey: lda irq_t
        sta keyprev, x
        lda DATA
        eor #$FF
        sta irq_t
        lda sqprev, x
        eor #$FF
        and irq_t
        beq @nosq
        ldy ev_sq
        bpl @nosq
        ldy #0                  ; file a is bit 7
:       asl a
        bcs :+
        iny
        bra :-
:       sty irq_k
        txa
        asl a
        asl a
        asl a
        asl a
        ora irq_k
        sta ev_sq
@nosq:  lda irq_t
        sta sqprev, x
        asl irq_col
        inx
        cpx #8
        bne @col
        ldx led_sq
        bmi @side
        txa
        lsr a
        lsr a
        lsr a
        lsr a
        tay
        lda bit_of, y
        sta COLS
        lda #$20                ; rank latch
        sta DATA
        stz DATA
        txa
        and #7
        tay
        lda bit_of, y
        sta COLS
        lda #$40                ; file latch
        sta DATA
        stz DATA
@side:  lda #$40
        ldy stm
        cpy #WHITE
        beq :+
        lda #$80
:       sta COLS
        lda #$10                ; side latch
        sta DATA
        stz DATA
        inc ticks
        bne :+
        inc ticks + 1
:       ply
        plx
        pla
nmi:    rti

; ---------------------------------------------------------------------------
        .rodata

bit_of: .byte $01, $02, $04, $08, $10, $20, $40, $80

; move generator: per kind (pawn, king, knight, rook, bishop, queen) its
; first direction in dirs, its number of directions, whether it slides
kind_dir:   .byte 0, 0, 8, 16, 20, 0
kind_ndir:  .byte 0, 8, 8, 4, 4, 8
kind_slide: .byte 0, 0, 0, 1, 1, 1
dirs:   .byte $EF, $F0, $F1, $FF, $01, $0F, $10, $11    ; king, queen
        .byte $DF, $E1, $EE, $F2, $0E, $12, $1F, $21    ; knight
        .byte $F0, $FF, $01, $10                        ; rook
        .byte $EF, $F1, $0F, $11                        ; bishop
af_vec: .word af_a
af_tab: .word 0, af_b

; 0x88 offsets of the squares 0-63 (a1 = 0)
off_of_sq:
.repeat 64, S
        .byte ((7 - (S >> 3)) << 4) | (S & 7)
.endrepeat

; set-up piece keys: 11 pawn, 7 knight, 5 bishop, 9 rook, 3 queen, 1 king
kind_of_key:
        .byte $FF, 1, $FF, 5, $FF, 4, $FF, 2, $FF, 3, $FF, 0, $FF, $FF, $FF, $FF
promo_of_key:
        .byte $FF, $FF, $FF, 5, $FF, 4, $FF, 2, $FF, 3, $FF, $FF, $FF, $FF, $FF, $FF
; promotion code (2 n, 3 b, 4 r, 5 q) -> kind; anything else a queen
kind_of_promo:
        .byte 5, 5, 2, 4, 3, 5, 5, 5
kind_letter:
        .byte "pknrbq"

deltas: .byte $DF, $E1, $EE, $F2, $0E, $12, $1F, $21    ; knight
        .byte $EF, $F0, $F1, $FF, $01, $0F, $10, $11    ; king

start_board:
        .byte $23, $22, $24, $25, $21, $24, $22, $23, 0, 0, 0, 0, 0, 0, 0, 0
        .byte $20, $20, $20, $20, $20, $20, $20, $20, 0, 0, 0, 0, 0, 0, 0, 0
        .res 64, 0
        .byte $10, $10, $10, $10, $10, $10, $10, $10, 0, 0, 0, 0, 0, 0, 0, 0
        .byte $13, $12, $14, $15, $11, $14, $12, $13, 0, 0, 0, 0, 0, 0, 0, 0

t_hello:  .byte "new game  "
t_blank:  .byte "          "
t_level:  .byte "level     "
t_anal:   .byte "level anl "
t_lev7:   .byte "level 7   "
.if FA_WRONG_LEVEL
t_infini: .byte "infini of "
.else
t_infini: .byte "infini on "
.endif
t_refon:  .byte "ref on    "
t_refoff: .byte "ref off   "
t_chn:    .byte "chn color "
t_pos:    .byte "pos ?     "
t_set:    .byte "set       "
t_pro:    .byte "pro       "

        .segment "VECTORS"
        .word nmi, reset, irq
