; Stand-in firmware for the Mephisto MM IV: just enough of the real
; program's visible behaviour (LCD, keys, sensor board, LEDs, board and
; search cells in RAM) to drive the MM IV module end to end.
; All state lives in RAM 0x0000-0x1FFF so that RAM + registers + I/O
; registers is a full snapshot. Interface: README.md.

        .setcpu "65C02"
        .macpack longbranch

.ifndef MM4_NEVER_ANSWER
MM4_NEVER_ANSWER = 0
.endif
.ifndef MM4_BOOK
MM4_BOOK = 0
.endif
.ifndef MM4_WRONG_LEVEL
MM4_WRONG_LEVEL = 0
.endif
.ifndef MM4_REFUSE_POS
MM4_REFUSE_POS = 0
.endif
.ifndef MM4_REFUSE_MOVE
MM4_REFUSE_MOVE = 0
.endif
.ifndef MM4_NO_PROMO_PAGE
MM4_NO_PROMO_PAGE = 0
.endif

V_NEVER  = $01
V_BOOK   = $02
V_LEVEL  = $04
V_POS    = $08
V_MOVE   = $10
V_PROMO  = $20

LCD      = $2000
LEDDATA  = $2400
SELECT   = $2800
KEYS     = $2C00
SENSORS  = $3000
LATCH    = $3400
ENDNMI   = $3800

BOARD    = $0416        ; 10 bytes per file: BOARD + 10 * file + rank
PV       = $0120        ; pairs of square codes 1 + 10 * file + rank
MAILBOX  = $1E00
MBOX_OK  = $A5

M_IDLE   = 0            ; playing mode, waiting for the operator
M_LEVEL  = 1
M_POS    = 2
M_EDIT   = 3
M_THINK  = 4
M_SHOW   = 5            ; showing its own move until carried out
M_PAGES  = 6            ; information pages over a shown move

; zero page; 0x0A, 0x0B, 0x62 and 0x63 are search cells
ticks    = $00          ; 2 bytes, NMI count
ev_key   = $02          ; pending key, $FF none
mask     = $03          ; LCD polarity mask of the next frame
kcol     = $04          ; key column sampled next (8: idle slot)
srank    = $05          ; sensor rank scanned next
led_sq   = $06          ; square on the LEDs, $FF none
ntmp     = $07
nkey     = $08
stm      = $09          ; side to move, 0 white, 1 black
CELL_A   = $0A
CELL_D   = $0B
mode     = $0C
mstate   = $0D          ; operator's move: 0 none, 1 rook lift, 2 rook put, 3 pawn taken, 4 piece key, 5 ENT
leve     = $0E          ; square lifted, $FF none
pris     = $0F          ; opponent piece lifted, $FF none
mv_from  = $10
mv_to    = $11
mv_promo = $12          ; kind promoted to (2-5), 0 none
mv_ext1  = $13          ; rook from / pawn taken en passant, $FF none
mv_ext2  = $14          ; rook to, $FF none
phase    = $15          ; progress through the squares of the shown move
level    = $16
attente  = $17          ; 1: the next ENT only shows "PLAy"
sync     = $18          ; 1: sensors ignored until they match the board
pstate   = $19          ; POS: 0 colour, 1 kind or ENT, 2 file, 3 rank, 4 ENT
pcol     = $1A
pkind    = $1B
pfile    = $1C
pside    = $1D
plies    = $1E
page     = $1F
t0       = $20          ; 2 bytes, ticks when thinking began
tlast    = $22          ; 2 bytes, ticks of the last depth step
depth    = $24
rp_ok    = $25
rp_from  = $26
rp_to    = $27
rp_promo = $28
rp_mbox  = $29
tmp      = $2A
tmp2     = $2B
tmp3     = $2C
ptr      = $2D          ; 2 bytes
sq       = $2F
capt     = $30          ; 8 bytes, sensors seen by the NMI (1 = piece)
vu       = $38          ; 8 bytes, sensors already acted upon
kheld    = $40          ; 16 bytes, keys held at their last sample
lcd      = $50          ; 4 segment codes, leftmost first
evsq     = $54
now      = $55          ; 2 bytes
load     = $57          ; 2 bytes, result of the thinking load
oy       = $59
SCORE    = $62

.macro  SHOW text
        ldx #<text
        ldy #>text
        jsr show4
.endmacro

; ---------------------------------------------------------------------------
        .segment "CONFIG"
cfg_magic:      .byte "MMFW"
cfg_version:    .byte 1
cfg_variant:    .byte (MM4_NEVER_ANSWER * V_NEVER) | (MM4_BOOK * V_BOOK) | (MM4_WRONG_LEVEL * V_LEVEL) | (MM4_REFUSE_POS * V_POS) | (MM4_REFUSE_MOVE * V_MOVE) | (MM4_NO_PROMO_PAGE * V_PROMO)
cfg_normal:     .word 600       ; ticks of thought at a level other than 9
cfg_book:       .word 150       ; ticks before a book reply
cfg_step:       .word 150       ; ticks per depth step

        .segment "SCRIPT"
; 64 entries of 4 bytes: ply ($FF any), from, to (0-63, a1 = 0), promotion
; (2 n, 3 b, 4 r, 5 q, other q). A from byte of 64 or more ends the table.
script:
        .res 256, $FF

; ---------------------------------------------------------------------------
        .code

reset:  sei
        cld
        ldx #$FF
        txs
        lda #0
        tax
@clr:   sta $00, x
        inx
        bne @clr
        ldx #$00                ; RAM above the stack page: 0x0200-0x1FFF
        lda #$02
        sta ptr + 1
        stz ptr
        ldy #0
        lda #0
@page:  sta (ptr), y
        iny
        bne @page
        inc ptr + 1
        ldx ptr + 1
        cpx #$20
        bne @page
        ldx #0
@stk:   stz $0100, x            ; the stack page below the return address
        inx
        cpx #$F0
        bne @stk
        lda #$FF
        sta ev_key
        sta led_sq
        sta leve
        sta pris
        lda #1
        sta level
        sta sync
        jsr init_board
        jsr side_leds
        SHOW t_blank
        ; fall through

main:   jsr sensors
        lda ev_key
        bmi @nokey
        ldx #$FF
        stx ev_key
        jsr on_key
@nokey: lda mode
        cmp #M_THINK
        bne main
        jsr think_step
        bra main

; --- NMI: LCD frame, one key, one sensor rank, the LED -----------------------

nmi:    pha
        phx
        phy
        inc ticks
        bne :+
        inc ticks + 1
:       ; four digits, rightmost first, XORed with the mask, then the strobe
        ldx #3
@lcd:   lda lcd, x
        eor mask
        sta LCD
        dex
        bpl @lcd
        lda mask
        sta LATCH + 7
        eor #$FF
        sta mask
        ; the key of column kcol in the row the strobe selected
        ldy kcol
        cpy #8
        bcs @knext
        tya
        ldx mask                ; next mask $00: this frame's bit 7 was 1, row 1
        bne :+
        ora #8
:       tax
        lda KEYS, y
        bmi @up
        lda kheld, x
        bne @knext
        inc kheld, x
        lda ev_key
        bpl @knext
        stx ev_key
        bra @knext
@up:    stz kheld, x
@knext: lda mask
        bne @ksame              ; advance after row 1
        ldy kcol
        iny
        cpy #9
        bcc :+
        ldy #0
:       sty kcol
@ksame: ; one rank of sensors, LED data cleared before the select
        stz LEDDATA
        ldx srank
        lda line_sel, x
        sta SELECT
        lda SENSORS
        eor #$FF
        sta capt, x
        inx
        txa
        and #7
        sta srank
        ; the LED of led_sq
        ldx led_sq
        bmi @noled
        txa
        lsr a
        lsr a
        lsr a
        tay
        lda line_sel, y
        sta SELECT
        txa
        and #7
        tay
        lda bit_tab, y
        sta LEDDATA
@noled: sta ENDNMI
        ply
        plx
        pla
        rti

irq:    rti

; --- board helpers -----------------------------------------------------------

; A := board code of square X (0-63). Y clobbered.
get_piece:
        ldy off_tab, x
        lda BOARD, y
        rts

; board code of square X := A. Y clobbered.
set_piece:
        ldy off_tab, x
        sta BOARD, y
        rts

; A := colour of board code A: 0 empty, 1 white, 2 black.
colour_of:
        beq @r
        cmp #7
        lda #1
        bcc @r
        inc a
@r:     rts

; A := kind (1-6) of board code A, 0 empty.
kind_of:
        cmp #7
        bcc :+
        sbc #6
:       rts

; C set when square X holds a piece of the side to move. X and Y kept.
own_at: sty oy
        jsr get_piece
        jsr colour_of
        beq @no
        dec a
        eor stm
        eor #1
        lsr a
        ldy oy
        rts
@no:    clc
        ldy oy
        rts

; C set when square X holds a piece of the side not to move. X and Y kept.
their_at:
        sty oy
        jsr get_piece
        jsr colour_of
        beq @no
        dec a
        eor stm
        lsr a
        ldy oy
        rts
@no:    clc
        ldy oy
        rts

init_board:
        ldx #63
@l:     lda start_pos, x
        jsr set_piece
        dex
        bpl @l
        stz stm
        stz plies
        rts

clear_board:
        ldx #63
        lda #0
@l:     jsr set_piece
        dex
        bpl @l
        rts

; Side-to-move LEDs: latch bit 1 white, bit 0 black.
side_leds:
        ldx #0
        lda stm
        jsr @bit
        ldx #1
        lda stm
        eor #1
@bit:   beq :+
        lda #$80
:       sta LATCH, x
        rts

show4:  stx ptr
        sty ptr + 1
        ldy #3
@l:     lda (ptr), y
        sta lcd, y
        dey
        bpl @l
        rts

; --- sensors -----------------------------------------------------------------

sensors:
        lda sync
        beq @events
        ; ignored until they show the board's occupancy
        ldx #7
:       lda capt, x
        sta vu, x
        dex
        bpl :-
        jsr occupancy_matches
        bne @r
        stz sync
@r:     rts
@events:
        lda mode
        cmp #M_POS
        beq @ignore
        cmp #M_THINK
        beq @ignore
        cmp #M_LEVEL
        beq @ignore
        ldx #7
@rank:  lda capt, x
        eor vu, x
        bne @found
        dex
        bpl @rank
        rts
@ignore:
        ldx #7
:       lda capt, x
        sta vu, x
        dex
        bpl :-
        rts
@found: ; lowest changed bit of rank X
        ldy #0
:       lsr a
        bcs :+
        iny
        bra :-
:       lda bit_tab, y
        eor vu, x
        sta vu, x
        stx tmp
        tya
        sta evsq
        lda tmp
        asl a
        asl a
        asl a
        ora evsq
        sta evsq
        lda vu, x
        and bit_tab, y
        beq @lift
        jmp on_put
@lift:  jmp on_lift

; Z set when capt equals the board's occupancy.
occupancy_matches:
        ldx #63
@l:     jsr get_piece
        beq @empty
        lda #1
@empty: sta tmp
        txa
        lsr a
        lsr a
        lsr a
        tay
        txa
        and #7
        phx
        tax
        lda bit_tab, x
        plx
        and capt, y
        beq :+
        lda #1
:       cmp tmp
        bne @r
        dex
        bpl @l
        lda #0
@r:     rts

on_lift:
        lda mode
        cmp #M_SHOW
        jeq show_lift
        cmp #M_PAGES
        jeq show_lift
        ; idle or edition
        ldx evsq
        lda mstate
        beq @none
        cmp #1
        bne :+
        cpx mv_ext1
        bne @r
        lda #2
        sta mstate
        rts
:       cmp #3
        bne @r
        cpx mv_ext1
        bne @r
        jmp take_move
@none:  lda leve
        bpl @second
        jsr own_at
        bcc @second
        stx leve
        stx led_sq
        rts
@second:
        jsr their_at
        bcc @r
        stx pris
@r:     rts

on_put:
        lda mode
        cmp #M_SHOW
        jeq show_put
        cmp #M_PAGES
        jeq show_put
        ldx evsq
        lda mstate
        beq @none
        cmp #2
        bne @r
        cpx mv_ext2
        bne @r
        jmp take_move
@none:  lda leve
        bpl @move
        cpx pris                ; an opponent piece put back
        bne @r
        lda #$FF
        sta pris
@r:     rts
@move:  cpx leve
        bne @to
        lda #$FF                ; put back where it was: no move
        sta leve
        sta pris
        sta led_sq
        rts
@to:    stx mv_to
        lda leve
        sta mv_from
        jsr classify
        lda mv_ext2
        bmi :+
        lda #1                  ; castling: the rook follows
        sta mstate
        rts
:       lda mv_ext1
        bmi :+
        lda #3                  ; en passant: the pawn taken goes
        sta mstate
        rts
:       lda mv_promo
        beq :+
        lda #4                  ; promotion: piece key, then ENT
        sta mstate
        rts
:       jmp take_move

; mv_ext1/mv_ext2 and mv_promo (queen) of the move mv_from -> mv_to.
classify:
        lda #$FF
        sta mv_ext1
        sta mv_ext2
        stz mv_promo
        ldx mv_from
        jsr get_piece
        jsr kind_of
        cmp #6
        beq @king
        cmp #1
        bne @r
        ; pawn: last rank promotes, a diagonal step to an empty square takes en passant
        lda mv_to
        cmp #56
        bcs @promo
        cmp #8
        bcc @promo
        lda mv_from
        eor mv_to
        and #7
        beq @r
        ldx mv_to
        jsr get_piece
        bne @r
        lda stm
        bne @black
        lda mv_to
        sec
        sbc #8
        sta mv_ext1
        rts
@black: lda mv_to
        clc
        adc #8
        sta mv_ext1
        rts
@promo: lda #5
        sta mv_promo
@r:     rts
@king:  lda mv_to
        sec
        sbc mv_from
        cmp #2
        beq @short
        cmp #$FE
        bne @r
        lda mv_from             ; queen side: a -> d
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
        lda mv_from
        inc a
        sta mv_ext2
        rts

; The operator's move is complete: on the board, and the machine answers it
; in playing mode.
take_move:
        lda mode
        cmp #M_EDIT
        beq @take
        lda cfg_variant
        and #V_MOVE
        beq @take
        jsr entry_reset         ; refused: the board stays as it was
        rts
@take:  jsr apply_move
        jsr entry_reset
        lda mode
        cmp #M_IDLE
        bne @r
        jmp think_start
@r:     rts

entry_reset:
        stz mstate
        lda #$FF
        sta leve
        sta pris
        sta led_sq
        rts

; mv_* on the board; side to move switches, ply + 1.
apply_move:
        ldx mv_from
        jsr get_piece
        sta tmp
        lda mv_promo
        beq @plain
        ldx stm
        beq :+
        clc
        adc #6
:       sta tmp
@plain: lda #0
        ldx mv_from
        jsr set_piece
        lda tmp
        ldx mv_to
        jsr set_piece
        ldx mv_ext2
        bmi @noext2
        ldx mv_ext1             ; castling: the rook
        jsr get_piece
        pha
        lda #0
        jsr set_piece
        pla
        ldx mv_ext2
        jsr set_piece
        bra @done
@noext2:
        ldx mv_ext1
        bmi @done
        lda #0                  ; en passant: the pawn taken
        jsr set_piece
@done:  lda stm
        eor #1
        sta stm
        inc plies
        jmp side_leds

; --- the machine's own move on the board -------------------------------------

show_lift:
        lda phase
        bne @p1
        lda evsq
        cmp mv_from
        bne @r
        lda mv_to
        sta led_sq
        inc phase
        rts
@p1:    cmp #2
        bne @p4
        lda evsq
        cmp mv_ext1
        bne @r
        lda mv_ext2
        sta led_sq
        inc phase
        rts
@p4:    cmp #4
        bne @r
        lda evsq
        cmp mv_ext1
        bne @r
        jmp own_move_done
@r:     rts

show_put:
        lda phase
        cmp #1
        bne @p3
        lda evsq
        cmp mv_to
        bne @r
        lda mv_ext2
        bmi :+
        lda mv_ext1             ; castling: the rook next
        sta led_sq
        lda #2
        sta phase
        rts
:       lda mv_ext1
        bmi own_move_done
        sta led_sq              ; en passant: the pawn taken next
        lda #4
        sta phase
        rts
@p3:    cmp #3
        bne @r
        lda evsq
        cmp mv_ext2
        beq own_move_done
@r:     rts

own_move_done:
        jsr apply_move
        jsr entry_reset
        stz mode                ; the display keeps the move
        rts

; --- keys --------------------------------------------------------------------

on_key: sta tmp
        lda mode
        asl a
        tax
        jmp (key_tab, x)

key_tab:
        .word key_idle, key_level, key_pos, key_idle, key_think, key_show, key_pages

; Playing and edition modes.
key_idle:
        lda mstate
        cmp #4
        bne :+
        ldx tmp                 ; promotion piece
        lda digit_of_key, x
        cmp #2
        bcc @r
        cmp #6
        bcs @r
        sta mv_promo
        lda #5
        sta mstate
        rts
:       cmp #5
        bne :+
        lda tmp
        cmp #5
        bne @r
        jmp take_move
:       cmp #0
        bne @r
        lda leve
        bpl @r                  ; a move is under way
        lda mode
        cmp #M_EDIT
        beq @edit
        lda tmp
        cmp #5
        beq @ent
        cmp #4
        beq @level
        cmp #1
        beq @pos
        cmp #2
        beq @toedit
@r:     rts
@edit:  lda tmp
        bne @r
        stz mode                ; key 0 leaves the edition mode
        lda #1
        sta attente
        sta sync
        SHOW t_blank
        rts
@toedit:
        lda #M_EDIT
        sta mode
        SHOW t_edit
        rts
@ent:   lda attente
        beq :+
        stz attente
        SHOW t_play
        rts
:       jmp think_start
@level: lda #M_LEVEL
        sta mode
        jmp show_level
@pos:   lda cfg_variant
        and #V_POS
        beq :+
        SHOW t_nopos
        rts
:       lda #M_POS
        sta mode
        stz pstate
        stz pside
        jsr clear_board
        SHOW t_pos
        rts

show_level:
        SHOW t_level
        ldx level
        lda seg_digit, x
        sta lcd + 3
        rts

key_level:
        lda tmp
        cmp #5
        beq @ent
        tax
        lda digit_of_key, x
        cmp #10
        bcs @r
        sta level
        jmp show_level
@ent:   stz mode
        lda cfg_variant
        and #V_LEVEL
        bne @r
        SHOW t_play
@r:     rts

key_pos:
        lda tmp
        bne :+
        lda pside               ; key 0: the position is set
        sta stm
        stz plies
        jsr side_leds
        stz mode
        lda #1
        sta attente
        sta sync
        SHOW t_blank
        rts
:       ldx pstate
        bne @kind
        cmp #6
        beq @white
        cmp #7
        bne @r
        lda #1
        bra :+
@white: lda #0
:       sta pcol
        lda #1
        sta pstate
@r:     rts
@kind:  cmp #5
        bne @digit
        cpx #1
        bne :+
        lda pcol                ; colour then ENT: the side to move
        sta pside
        stz pstate
        rts
:       cpx #4
        bne @r
        ; ENT: the piece goes on its square
        lda pfile
        sta sq
        lda pkind
        ldx pcol
        beq :+
        clc
        adc #6
:       ldx sq
        jsr set_piece
        stz pstate
        rts
@digit: tax
        lda digit_of_key, x
        ldx pstate
        cpx #1
        bne @fr
        cmp #1
        bcc @r
        cmp #7
        bcs @r
        sta pkind
        inc pstate
        rts
@fr:    cmp #1
        bcc @r
        cmp #9
        bcs @r
        dec a
        cpx #2
        bne @rank
        sta pfile
        inc pstate
        rts
@rank:  cpx #3
        bne @r
        asl a
        asl a
        asl a
        ora pfile
        sta pfile               ; now the square
        inc pstate
        rts

key_think:
        lda tmp
        cmp #5
        bne @r
        lda cfg_variant
        and #V_NEVER
        bne @r
        jmp answer
@r:     rts

key_show:
        lda tmp
        cmp #3
        bne @r
        lda #M_PAGES
        sta mode
        stz page
        jmp show_page
@r:     rts

key_pages:
        lda tmp
        cmp #3
        beq @close
        cmp #11
        beq @one
        cmp #6
        beq @next
        cmp #7
        bne @r
        lda page
        dec a
        bra @set
@next:  lda page
        inc a
        bra @set
@one:   lda #1
@set:   and #3
        sta page
        jmp show_page
@close: lda #M_SHOW
        sta mode
        jmp show_move
@r:     rts

; Page 2 holds the promotion query "Pr" and the piece letter.
show_page:
        SHOW t_page
        lda page
        tax
        lda seg_digit, x
        sta lcd + 3
        cpx #2
        bne @r
        lda cfg_variant
        and #V_PROMO
        bne @r
        SHOW t_promo
        ldx mv_promo
        lda seg_promo, x
        sta lcd + 3
@r:     rts

; --- thinking ----------------------------------------------------------------

think_start:
        lda #M_THINK
        sta mode
        jsr get_ticks
        lda now
        sta t0
        sta tlast
        lda now + 1
        sta t0 + 1
        sta tlast + 1
        jsr pick_reply
        SHOW t_think
        lda cfg_variant
        and #V_BOOK
        bne @r
        lda #1
        sta depth
        jsr cells
@r:     rts

; Search cells: depth, score, the reply as the variation.
cells:  lda depth
        sta CELL_A
        sta CELL_D
        asl a
        asl a
        asl a
        asl a
        sta SCORE
        stz SCORE + 1
        lda rp_ok
        beq :+
        ldx rp_from
        lda code_of_sq, x
        sta PV
        ldx rp_to
        lda code_of_sq, x
        sta PV + 1
        stz PV + 2
:       rts

get_ticks:
        lda ticks + 1
        sta now + 1
        lda ticks
        sta now
        lda ticks + 1
        cmp now + 1
        bne get_ticks
        rts

think_step:
        jsr think_load
        jsr get_ticks
        lda cfg_variant
        and #V_BOOK
        beq @search
        ldx #<(cfg_book - cfg_magic)
        jmp answer_after
@search:
        ; one depth step per cfg_step ticks, at most 60
        lda now
        sec
        sbc tlast
        sta tmp
        lda now + 1
        sbc tlast + 1
        sta tmp2
        lda tmp
        cmp cfg_step
        lda tmp2
        sbc cfg_step + 1
        bcc @timer
        lda tlast
        clc
        adc cfg_step
        sta tlast
        lda tlast + 1
        adc cfg_step + 1
        sta tlast + 1
        lda depth
        cmp #60
        bcs @timer
        inc depth
        jsr cells
@timer: lda level
        cmp #9
        beq @r
        lda cfg_variant
        and #V_NEVER
        bne @r
        ldx #<(cfg_normal - cfg_magic)
        jmp answer_after
@r:     rts

; Answers once ticks - t0 >= the config word at cfg_magic + X.
answer_after:
        lda now
        sec
        sbc t0
        sta tmp
        lda now + 1
        sbc t0 + 1
        sta tmp2
        lda tmp
        cmp cfg_magic, x
        lda tmp2
        sbc cfg_magic + 1, x
        bcs answer
        rts

answer: jsr pick_reply
        lda rp_ok
        beq @r                  ; nothing to play: go on thinking
        lda rp_mbox
        beq :+
        stz MAILBOX
:       lda rp_from
        sta mv_from
        lda rp_to
        sta mv_to
        jsr classify
        lda mv_promo
        beq :+
        lda rp_promo
        sta mv_promo
:       stz phase
        lda mv_from
        sta led_sq
        lda #M_SHOW
        sta mode
        jmp show_move
@r:     rts

show_move:
        lda mv_from
        ldx #0
        jsr put_square
        lda mv_to
        ldx #2
        ; fall through

; Square A as a file letter and a rank digit at lcd + X.
put_square:
        pha
        and #7
        tay
        lda seg_file, y
        sta lcd, x
        pla
        lsr a
        lsr a
        lsr a
        tay
        lda seg_digit + 1, y
        sta lcd + 1, x
        rts

; Busy work standing for the search: sums over the board through a pointer,
; with a call per square and a decimal add now and then.
think_load:
        lda #<BOARD
        sta ptr
        lda #>BOARD
        sta ptr + 1
        stz load
        stz load + 1
        ldy #79
@l:     lda (ptr), y
        jsr @weigh
        dey
        bpl @l
        sed
        lda load
        adc #$19
        sta load
        cld
        rts
@weigh: tax
        lda weight, x
        clc
        adc load
        sta load
        bcc :+
        inc load + 1
:       rts

; --- the reply ---------------------------------------------------------------

; rp_*: the mailbox, else the script, else the first simple move found.
pick_reply:
        stz rp_ok
        stz rp_mbox
        lda MAILBOX
        cmp #MBOX_OK
        bne @script
        lda MAILBOX + 1
        sta rp_from
        lda MAILBOX + 2
        sta rp_to
        lda MAILBOX + 3
        jsr promo_code
        sta rp_promo
        lda #1
        sta rp_ok
        sta rp_mbox
        rts
@script:
        ldy #0
@entry: lda script + 1, y
        cmp #64
        bcs @fallback
        lda script, y
        cmp #$FF
        beq :+
        cmp plies
        bne @skip
:       ldx script + 1, y
        jsr own_at
        bcc @skip
        ldx script + 2, y
        jsr own_at
        bcs @skip
        lda script + 1, y
        sta rp_from
        lda script + 2, y
        sta rp_to
        lda script + 3, y
        jsr promo_code
        sta rp_promo
        lda #1
        sta rp_ok
        rts
@skip:  iny
        iny
        iny
        iny
        bne @entry
@fallback:
        ; a pawn step or a knight jump of the first piece that has one
        ldx #0
@sq:    stx sq
        jsr own_at
        bcc @nextsq
        ldx sq
        jsr get_piece
        jsr kind_of
        cmp #1
        beq @pawn
        cmp #2
        beq @knight
@nextsq:
        ldx sq
        inx
        cpx #64
        bcc @sq
        rts
@pawn:  lda sq
        ldx stm
        bne :+
        clc
        adc #8
        bra :++
:       sec
        sbc #8
:       cmp #64
        bcs @nextsq
        tax
        stx tmp3
        jsr get_piece
        bne @nextsq
        lda tmp3
        bra @found
@knight:
        ldy #0
@jump:  lda sq
        and #7
        clc
        adc jump_df, y
        cmp #8
        bcs @nextjump           ; off the board (negative wraps high)
        sta tmp
        lda sq
        lsr a
        lsr a
        lsr a
        clc
        adc jump_dr, y
        cmp #8
        bcs @nextjump
        asl a
        asl a
        asl a
        ora tmp
        sta tmp3
        tax
        jsr own_at
        bcs @nextjump
        lda tmp3
        bra @found
@nextjump:
        iny
        cpy #8
        bcc @jump
        bra @nextsq
@found: sta rp_to
        lda sq
        sta rp_from
        lda #5
        sta rp_promo
        lda #1
        sta rp_ok
        rts

; A promotion byte as a kind: 2-5 kept, anything else a queen.
promo_code:
        cmp #2
        bcc @q
        cmp #6
        bcc @r
@q:     lda #5
@r:     rts

; ---------------------------------------------------------------------------
        .rodata

; Segment codes, bit 0 = segment a ... bit 6 = g.
seg_digit:      .byte $3F, $06, $5B, $4F, $66, $6D, $7D, $07, $7F, $6F
seg_file:       .byte $77, $7C, $39, $5E, $79, $71, $3D, $76     ; A-H
; Promotion letters by kind: 5 knight, L bishop, T rook, D queen.
seg_promo:      .byte $40, $40, $6D, $38, $31, $5E

t_blank:        .byte $00, $00, $00, $00
t_level:        .byte $38, $79, $00, $06                        ; "LE 1"
t_play:         .byte $73, $38, $77, $6E                        ; "PLAy"
t_pos:          .byte $73, $3F, $6D, $00                        ; "P05 "
t_nopos:        .byte $40, $73, $3F, $40                        ; "-P0-"
t_edit:         .byte $79, $5E, $00, $00                        ; "ED  "
t_think:        .byte $40, $40, $40, $40                        ; "----"
t_page:         .byte $40, $40, $00, $3F                        ; "-- 0"
t_promo:        .byte $73, $50, $00, $00                        ; "Pr  "

; Select-register value of each line, and the bit of each file.
line_sel:       .byte $FE, $FD, $FB, $F7, $EF, $DF, $BF, $7F
bit_tab:        .byte $01, $02, $04, $08, $10, $20, $40, $80

; Digit of each key (keys 6-15), $FF for the others.
digit_of_key:   .byte $FF, $FF, $FF, $FF, $FF, $FF, 0, 9, 5, 6, 7, 1, 8, 2, 3, 4

; Offset of square s (a1 = 0) in the board: 10 * file + rank.
off_tab:
.repeat 64, S
        .byte 10 * (S .mod 8) + (S / 8)
.endrepeat
; Square code of the variation: 1 + 10 * file + rank.
code_of_sq:
.repeat 64, S
        .byte 1 + 10 * (S .mod 8) + (S / 8)
.endrepeat

start_pos:
        .byte 4, 2, 3, 5, 6, 3, 2, 4
        .byte 1, 1, 1, 1, 1, 1, 1, 1
        .res 32, 0
        .byte 7, 7, 7, 7, 7, 7, 7, 7
        .byte 10, 8, 9, 11, 12, 9, 8, 10

; Knight jumps as (file, rank) steps.
jump_df:        .byte 1, 2, 2, 1, <-1, <-2, <-2, <-1
jump_dr:        .byte 2, 1, <-1, <-2, <-2, <-1, 1, 2

weight:         .byte 0, 1, 3, 3, 5, 9, 0, 1, 3, 3, 5, 9, 0
        .res 243, 0

        .segment "VECTORS"
        .word nmi, reset, irq
